#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"

struct ProcessDescription;
namespace AM_Presets {
class Database;
struct OpenOptions;
} // namespace AM_Presets

// `name` up to its first '/' (a module's presets may live in a sub-path of its name). [any thread]
std::string stripModuleSubPath(const char* name);

// The first short name seen for each module preset group, kept by createModulePresetList; the sound-set
// installation finds module folders by it. [GUI thread]
const std::map<std::string, std::string>& moduleGroupShortNames();

// The files and folders of one preset library: its database, its tag vocabulary and the preset folders
// of the three domains, each optional.
struct AM_PresetLibraryFolders {
    std::filesystem::path databaseFile;
    std::filesystem::path tagList;
    std::filesystem::path nksMapping;
    std::optional<std::filesystem::path> local;
    std::optional<std::filesystem::path> user;
    std::optional<std::filesystem::path> factory;
};

// The one process-wide object through which every editor obtains its preset lists, and which owns one
// shared preset database per database file, so that every plug-in instance of the process that shows the
// same library shares one database object (one scan, one lock).
class AM_PresetManager {
public:
    // The manager, created on first use; the first use also routes SQLite's log. [any thread]
    static AM_PresetManager& getInstance();
    // Every list still attached to one of the databases lets go of it first.
    ~AM_PresetManager();
    AM_PresetManager(const AM_PresetManager&) = delete;
    AM_PresetManager& operator=(const AM_PresetManager&) = delete;

    // A new list for the editor `owner`, named `name` (its short name `shortName`), of kind `kind`, whose
    // preset names are at most `maxNameLength` characters, with its folder tree: the list "Presets" gets
    // the library of the editor's data folder (none without one), every other list its module's or the
    // tuning files' folder. [GUI thread]
    std::unique_ptr<ModulePresetList> createModulePresetList(AM_PresetListOwner* owner, const char* name,
                                                             const char* shortName, PresetListKind kind,
                                                             int32_t maxNameLength);

    // The database of `databaseFile`: the one already open on that file, else a new one. When the file
    // cannot be opened, logs the failure, shows a message box and answers a private in-memory database,
    // so the library still works without persistence. Never null. [GUI thread]
    std::shared_ptr<AM_Presets::Database> openDatabase(const std::filesystem::path& databaseFile);

    // Opens the library's database, adds the root folder pairs "\Local", "\User" and "\Factory" of the
    // folders that are given, and opens its content (tags database, lock, scan). A database that was set
    // up before is answered as it stands. [GUI thread]
    std::shared_ptr<AM_Presets::Database> setUpPresetLibrary(const AM_PresetLibraryFolders& folders,
                                                             const AM_Presets::OpenOptions& options);
    // Builds the tree of the list "Presets" of group `group`: the domain folders "Local", "User" and
    // "Factory" (those found) below a new root, the database of the data folder's preset database folder
    // (an old ".db" file of the library becomes it) with the tag list and NKS map of `dataFolder`, the
    // folders that database computes (addVirtualFolders), and the folder shown first. Without a preset
    // database folder the list keeps an empty root. [GUI thread]
    void setUpPresetLibrary(ModulePresetList& list, PresetListKind kind, const std::string& group,
                            const ProcessDescription* identity, const std::filesystem::path& dataFolder);

    // Releases every database (each list attached to one lets go of it first, then the scans are aborted
    // and joined). [GUI thread]
    void releaseDatabases();

    // The notifier the lists of `database`'s library tell each other through (made on first use), one per
    // shared database: every list the manager attaches to it joins it. [GUI thread]
    std::shared_ptr<PresetLibraryNotifier> notifierOf(const AM_Presets::Database& database);

private:
    AM_PresetManager() = default;
    std::vector<std::shared_ptr<AM_Presets::Database>> databases;
    // Keyed by the databases above, which live as long as the manager keeps them.
    std::map<const AM_Presets::Database*, std::shared_ptr<PresetLibraryNotifier>> notifiers;
};

// The domain folder `name` of the library: the preset folder of `type` (2: the module folder of `group`)
// in `domain`, made when missing; null (logged) when there is none. [GUI thread]
std::unique_ptr<PresetDBFolder> scanPresetFolders(int32_t type, int32_t domain, const char* name,
                                                  const ProcessDescription* identity,
                                                  const std::string& group);
// Builds the tree of a module or tuning list: its own file-system folder "Local" below a new root, with
// the folder shown first. [GUI thread]
void addModuleFolder(ModulePresetList& list, PresetListKind kind, const std::string& group,
                     const ProcessDescription* identity);
// Hangs the file-system folder "Local" over `directory` below `root` and shows it, or, when it has
// sub-folders and no presets of its own, its first sub-folder named "Factory..." with presets, else its
// first sub-folder with presets. [GUI thread]
void addLocalPresetFolder(ModulePresetList& list, PresetFolder& root, const std::filesystem::path& directory);
