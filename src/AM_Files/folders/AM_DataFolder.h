#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AudioModulesFrame/core/AM_RenderContext.h"

// The data folder and the content folders below it. Everything the plug-in reads or writes besides its
// own library lives below one folder per product, named by the product followed by ".data"
// ("Wendelgram.data"), which holds an entry named "Data"; the folders of what the user makes lie in the
// product's user content folder instead (kUserContentFolders below). It is looked for beside the plug-in's
// library (as the folder or as a symbolic link of that name), through the per-user and the machine-wide
// "DataPath" settings, and through links to a sibling product's data folder beside the library.
//
// Every lookup searches the disk again (nothing is cached) and answers a path or nothing; nothing is the
// only failure signal, the cause goes to the debug log. [any thread] Not for the audio thread.

// Folder types of SFindDirectory. Types not listed here (9, 10, 17, 18, above 24) give nothing.
namespace AM_FolderType {
constexpr int32_t kData = 0;           // data/Data
constexpr int32_t kPresets = 1;        // data/Presets/X (shared) or data/UserPresets/X (domain 0)
constexpr int32_t kModules = 2;        // data/Modules
constexpr int32_t kNKS = 3;            // data/NKS/<sub-product>, or data/NKS without one
constexpr int32_t kMetaAssignment = 4; // data/MetaAssignment
constexpr int32_t kTunefiles = 5;      // data/Tunefiles
constexpr int32_t kCCMaps = 6;         // data/CCMaps
constexpr int32_t kDocuments = 7;      // the user's documents (domain 0) or the shared ones (domain 1)
constexpr int32_t kSupport = 8;        // data/Support
constexpr int32_t kDesktop = 11;
constexpr int32_t kDocumentation = 12;  // data/Documentation
constexpr int32_t kDownloads = 13;      // the user's downloads
constexpr int32_t kPresetDatabase = 14; // data/PresetDatabase
constexpr int32_t kWavetables = 15;     // data/Wavetables
constexpr int32_t kPreviews = 16;       // (type 3)/.previews
constexpr int32_t kBackups = 19;        // data/Backups
constexpr int32_t kReceipts = 20;       // data/Receipts
constexpr int32_t kBinary = 21;         // the plug-in's own library file
constexpr int32_t kThemes = 22;         // (type 8)/Themes
constexpr int32_t kLocale = 23;         // data/Locale
constexpr int32_t kMidiPrograms = 24;   // (type 1 of domain 1)/MIDI Programs
} // namespace AM_FolderType

// What a lookup does about a folder that is missing. Any other value acts as kCreate.
namespace AM_LookupMode {
constexpr int32_t kCreate = 0;    // create it with its missing parents
constexpr int32_t kMustExist = 1; // give nothing
constexpr int32_t kPathOnly = 2;  // give its path without creating it
} // namespace AM_LookupMode

// The folder of `type` for `product` (and `subProduct` where the type uses it). `domain` 0 selects the
// user's own content, 1 the shared content (types 1 and 7, and those built on them). `maker` builds no
// path. Known folders and the library path ignore `mode`.
std::optional<std::filesystem::path> SFindDirectory(int32_t type, int32_t domain, const std::string& maker,
                                                    const std::string& product, const std::string& subProduct,
                                                    int32_t mode);

// The preset folder of one module: Modules/<moduleName> below the data folder, created when missing; for
// "Tuning" the Tunefiles folder. A module name that is not one plain folder name gives nothing.
std::optional<std::filesystem::path> SFindModuleDirectory(int32_t domain, const std::string& maker,
                                                          const std::string& product,
                                                          const std::string& subProduct,
                                                          const std::string& moduleName);

// SFindDirectory for a plug-in instance: with its description, the maker, component and product names as
// maker, product and sub-product; without one, three empty names (enough for the known folders and the
// library path). `mode` as SFindDirectory takes it.
std::optional<std::filesystem::path>
SFindPluginDirectory(int32_t type, int32_t domain, const ProcessDescription* description, int32_t mode);

namespace AM_DataFolder {

enum class KnownFolder { Documents, PublicDocuments, Desktop, Downloads };
// Where a "DataPath" setting is kept: the user's own settings or the machine-wide ones.
enum class RegistryRoot { CurrentUser, LocalMachine };

// The setting that names a product's data folder, and the machine-wide one that names the folder
// holding the data folders.
constexpr char kUserKeyPrefix[] = "Software\\ZIVO\\";
constexpr char kMachineKey[] = "Software\\ZIVO\\VST";
constexpr char kDataPathValue[] = "DataPath";

// The content folders that hold what the user makes: the own presets (type 1 of domain 0), the Support
// folder (preferences, MIDI assignments, the user's skins) and the preset database (favourites, tags).
// They live in the product's user content folder with the same layout (platform::userContentFolder), out
// of the data folder that an install puts beside the plug-in and replaces on update, and so both formats
// of the plug-in share them. A lookup of these types still needs the data folder.
constexpr const char* kUserContentFolders[] = {"UserPresets", "Support", "PresetDatabase"};

// The product's user content folder; nothing when the user's data home is unknown.
std::optional<std::filesystem::path> getUserContentFolder(const std::string& product);
// True when `top`, a folder name below the data folder, is one of kUserContentFolders.
bool isUserContent(const std::filesystem::path& top);
// Whether the user content folder is a folder this process may write, or can be made as one; when not, the
// user's folders stay in the data folder (noteOlderLayoutUsed tells the user why).
bool isUserContentUsable(const std::filesystem::path& user);
// Carries what an older data folder kept in `data` (its kUserContentFolders) over to the user content
// folder `user`, once per data folder (a marker in `user` lists the data folders carried): each entry on
// its own, by a rename where both lie on one volume, by a copy written beside its final name elsewhere;
// a database with its journal files ("-wal", "-shm", "-journal") as one unit under one name, so that a
// journal never meets another database. A preferences or MIDI assignment file meeting one of the same name
// is merged into it (mergeSettings; the file the user changed last wins where both hold a key, see
// settingsChangeTime; the notice names what was added and each record lost) and kept beside it as
// "<name>.merged"; any other name already taken by other content gets " (2)" (and so on) before its extension
// (a database set aside so is merged into the one it met when the preset library next opens that one, see
// carriedBeside). An entry that cannot be carried stays where it was; the log and the one-time notice
// (takeUserNotice) name each with its cause. A carry-over stopped at any point loses nothing and the next
// lookup goes on with it. Nothing happens for a data folder the user may not change. The carry-over runs once
// per process start: an entry left behind for a passing cause (a full disk, an input/output error) keeps the
// folder from being noted as carried, so the next start carries it. Never waits: a carry-over whose lock
// another process (or lookup) holds is done by a thread of its own once the lock is free, and the caller goes
// on with `user` meanwhile. False when the lock file cannot be used (told once): the user's folders stay in
// `data` for now, and the caller uses them there.
bool carryOverUserContent(const std::filesystem::path& data, const std::filesystem::path& user);
// The databases the carry-over set aside beside `database` because another one had its name: the entries
// but folders named like it with " (2)", " (3)" and so on before the extension, in the order of their
// numbers (a link or a pipe among them is the reader's to refuse).
// Each keeps its journal files beside it under its own name. [any thread]
std::vector<std::filesystem::path> carriedBeside(const std::filesystem::path& database);
// The preferences and MIDI assignment files of the Support folder: where an older install's file meets one
// of the same name, the carry-over merges the two instead of setting one aside.
bool isMergedSetting(const std::filesystem::path& file);
struct SettingsMerge {
    std::string text;
    int added = 0;                    // records of the older file taken over
    std::vector<std::string> dropped; // records of the older file lost to the newer's of the same key
};
// The merge of two versions of the settings file `file`: every line of `newer`, then each record of
// `older` whose key `newer` lacks. A MIDI assignment's key is its channel, controller, parameter and page
// (one controller may steer several parameters); a page's its id; a preference's its category and key.
// The older file's other lines (its header) are left out.
SettingsMerge mergeSettings(const std::filesystem::path& file, std::string_view newer,
                            std::string_view older);
// What the records of the settings file `file` say, whatever their order and the other lines: two texts
// with the same records have the same digest. [any thread]
std::string settingsDigest(const std::filesystem::path& file, std::string_view text);
// When the user last changed the settings file `file` (holding `text`) of the user content folder `user`:
// the time noted for it (noteSettingsChange) while its records are those noted, whatever the plug-in's own
// rewrites did to the file's time; else the file's time. Throws std::filesystem_error when the file is gone.
std::filesystem::file_time_type settingsChangeTime(const std::filesystem::path& user,
                                                   const std::filesystem::path& file, std::string_view text);
// Notes `time` as the last change of `file` while it holds the records of `text` (a note in `user`).
void noteSettingsChange(const std::filesystem::path& user, const std::filesystem::path& file,
                        std::string_view text, std::filesystem::file_time_type time);
// Logs and notes for the user (once per process) that `user` is unusable and `data` holds the user's
// folders instead.
void noteOlderLayoutUsed(const std::filesystem::path& data, const std::filesystem::path& user);
// What the carry-over has to tell the user, handed out once; empty when there is nothing. [any thread]
std::string takeUserNotice();

// findDataFolder of the product; nothing for an empty name.
std::optional<std::filesystem::path> getDataFolder(const std::string& product);
// The first of these that is a data folder: <library folder>/<product>.data; the target of the link
// <library folder>/<product>.data.lnk; the per-user "DataPath"; <machine-wide "DataPath">/<product>.data;
// for each link beside the library named "*.data.lnk", <the folder holding its target>/<product>.data.
std::optional<std::filesystem::path> findDataFolder(const std::string& product);
// True when `path` is an existing folder named exactly <product>.data with an entry named "Data" inside.
bool isDataFolder(const std::filesystem::path& path, const std::string& product);

// The absolute, canonical path of the plug-in's library file, when it exists.
std::optional<std::filesystem::path> getBinaryPath();
// The known folder, created when missing; nothing when it is unknown or cannot be created.
std::optional<std::filesystem::path> getKnownFolderPath(KnownFolder folder);

// The path kept as `valueName` under a registry-style key below "Software\ZIVO\" ("Software\ZIVO\VST"
// lives in /etc/ZIVO/VST, "Software\ZIVO\Wendelgram" per user in $XDG_CONFIG_HOME/ZIVO/Wendelgram).
// Nothing for other keys, a missing or empty value. Zero bytes in the value are dropped.
std::optional<std::filesystem::path> readRegistryPath(RegistryRoot root, std::string_view subKey,
                                                      std::string_view valueName);
// Stores `path` as the product's per-user "DataPath"; refused (false) unless it is a data folder.
bool writeDataPathToRegistry(const std::filesystem::path& path, const std::string& product);

// The end target of the symbolic link at `path` (a shortcut's stand-in), when it exists; nothing for
// anything else, without a log line.
std::optional<std::filesystem::path> readShortcutTarget(const std::filesystem::path& path);

// The last step of every data-based lookup: an existing folder (or link to one) gets its permissions
// fixed and is returned; something else in its place gives nothing; a missing one is handled by `mode`.
std::optional<std::filesystem::path> checkFoundFolder(const std::filesystem::path& path, int32_t mode);

// The data folder a user chose: the data folder itself, or the folder that holds it.
std::optional<std::filesystem::path> validateChosenDataFolder(const std::filesystem::path& choice,
                                                              const std::string& product);

// The missing-folder dialog: asks whether to look for the data folder, lets the user choose it (again
// after an invalid choice, when the user wants to) and stores a valid choice as the per-user "DataPath".
// True when a new folder was stored. The product is the description's component name, as for
// SFindPluginDirectory. [not the audio thread] Shows a dialog and blocks until the user answers.
bool askForDataFolder(const ProcessDescription& identity);

} // namespace AM_DataFolder
