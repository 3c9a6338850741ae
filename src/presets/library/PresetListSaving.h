#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "presets/library/PresetListTypes.h"

namespace AM_Presets {
class DatabaseView;
}
class AM_PresetListOwner;
class PresetBrowserPreferences;
class PresetFileFolder;
class PresetFolder;
class PresetListFileOps;
class PresetListItem;
class PresetListMetaValues;
class PresetListTags;
class PresetRootFolder;

// Where a save writes: the file's extension (with its dot), the format's type (0 the host format's own
// file, 1 ".h2p", 3 NKS, 45 ".repatch") and the file; no file for NKS without a usable NKS folder.
struct PresetSaveTarget {
    std::string extension;
    int32_t type = 1;
    std::optional<std::filesystem::path> path;
};

// Saving the engine's state as a preset file for one preset list that holds it: the name, the save folder
// and format, the question about a file that exists, a write that never destroys the file it replaces, and
// the list brought up to date afterwards.
class PresetListSaving {
public:
    // What a save asks and changes of the list that holds it: the list implements it privately, the calls
    // named as the list's own public ones (ModulePresetList.h says what each does). [GUI thread]
    class List {
    public:
        virtual AM_PresetListOwner* getOwner() const = 0;
        virtual const std::string& getName() const = 0;
        virtual const std::string& getGroupName() const = 0;
        virtual const std::string& getProductName() const = 0;
        virtual PresetListKind getKind() const = 0;
        virtual int32_t getMaxNameLength() const = 0;
        virtual std::optional<int32_t> getModuleNameParameter() const = 0;
        virtual PresetListFlags& getFlags() = 0;
        virtual PresetBrowserPreferences& getPreferences() = 0;
        virtual const std::string& getCurrentPresetName() const = 0;
        virtual const std::string& getCurrentPresetExtension() const = 0;
        virtual std::optional<int64_t> getCurrentPresetId() const = 0;
        virtual const std::string& getCurrentFolderPath() const = 0;
        virtual const std::string& getDisplayFolderPath() const = 0;
        virtual const std::string& getCurrentPresetFolderPath() const = 0;
        virtual bool hasDatabase() const = 0;
        virtual AM_Presets::DatabaseView databaseView() const = 0;
        virtual PresetRootFolder* getRootFolder() const = 0;
        virtual PresetFolder* getCurrentFolder() = 0;
        virtual PresetListItem* findPresetItem(const std::filesystem::path& file) = 0;
        virtual std::pair<PresetListItem*, int> findCurrentPreset() = 0;
        virtual void setCurrentPreset(const char* presetName, const char* extension,
                                      std::optional<int64_t> presetId = std::nullopt) = 0;
        virtual void showFolder(PresetFolder* folder, bool notify) = 0;
        virtual void reloadCurrentFolder(bool notify) = 0;
        virtual void storePresetFolder(PresetFolder* folder = nullptr) = 0;
        virtual void selectOnlyPreset(const PresetListItem* item) = 0;
        virtual void sendPresetNameToAudioMan(const char* presetName = nullptr,
                                              const char* extension = nullptr) = 0;
        virtual void notifyListChanged(int32_t value) = 0;
        virtual void notifyBrowser(int32_t message, int32_t value = 0) = 0;

        // The current preset's ID alone, before setCurrentPreset looks one up by name.
        virtual void setCurrentPresetIdOnly(std::optional<int64_t> presetId) = 0;
        // The current preset's name alone, the module list's after a save.
        virtual void setCurrentPresetNameOnly(const std::string& presetName) = 0;
        // The presets the list shows, read anew when a saved preset is looked for.
        virtual std::vector<PresetListItem>& listedPresets() = 0;

    protected:
        ~List() = default;
    };

    // `list` holds this and its sibling parts, and outlives them all. [GUI thread]
    PresetListSaving(List& list, PresetListFileOps& fileOps, PresetListTags& tags,
                     PresetListMetaValues& metaValues)
        : list(list), fileOps(fileOps), listTags(tags), metaValues(metaValues) {}
    PresetListSaving(const PresetListSaving&) = delete;
    PresetListSaving& operator=(const PresetListSaving&) = delete;

    // Saves the engine's state as the preset `presetName` (blanks at both ends dropped): the list "Presets"
    // and every list of kind 1 in the format the owner holds (getSaveTarget) into `folder` (null or one in
    // the shipped presets' folder: the save folder, getSaveFolder), a module list its module's state as
    // ".h2p" into the current folder. A name holding one of " % * / : < = > ? \ | is refused in a box. When
    // the file exists and the save is not `overwriteConfirmed`, the user is asked ("Backup + Save",
    // "Overwrite", "Cancel"); the answer may come on a later tick, and the save then goes on from it with its
    // target checked again. The file that was there is replaced only by a complete new one. The saved row
    // gets the tags the pane shows (the engine's tag texts before the save), and a row written over keeps
    // its marks and the tags only the library held (not in the old file's header). Unless `quiet`
    // the saved preset becomes the current one under its database ID and its folder is shown. True when the
    // file was written now; false when refused, cancelled, failed (told in a box or the log) and while the
    // question waits. [GUI thread]
    bool savePreset(const std::string& presetName, bool overwriteConfirmed, bool quiet,
                    PresetFileFolder* folder);
    // The name the last save was asked for, as given (before its checks). [GUI thread]
    const std::string& getLastSaveRequest() const { return lastSaveRequest; }
    // The file folder a new preset goes to: the current folder, else the current preset's, the display
    // folder, "User", "Local"; "User" instead of one in the shipped presets' folder, and with "Always Save
    // Into User Folder" (and no tagger shown) instead of any folder outside it. Null when none. [GUI thread]
    PresetFileFolder* getSaveFolder();
    // The folder a save asked to go into `folder` writes into: `folder` itself, or getSaveFolder's for none
    // or one in the shipped presets' folder. [GUI thread]
    PresetFileFolder* saveFolderFor(PresetFileFolder* folder);
    // Where and how the preset `presetName` is written into `folder` for the save format `format`.
    // [GUI thread]
    PresetSaveTarget getSaveTarget(const std::string& presetName, PresetFileFolder& folder, int32_t format);
    // False, told in a box and the log, when no file of `target`'s format can be written: a ".repatch"
    // target, or the host format's own file where the host has none; `presetName` names the preset in the
    // log. [GUI thread]
    bool canWriteFormat(const PresetSaveTarget& target, const std::string& presetName);
    // Writes an NKS file of the engine's state at `path`: its sound information, the controller pages, the
    // plug-in's id and the state after a "#pgm=" line with the name. The core texts "PFold" and "DFold" are
    // empty while the state is taken and put back afterwards. `beforeReplace` runs once the new file is
    // complete beside the old one (NKS_File::save). No error when written; the cause when it could not be
    // (logged), and the old file then stays as it was. [GUI thread]
    std::error_code saveNKSPreset(const std::string& presetName, const std::filesystem::path& path,
                                  const std::function<void()>& beforeReplace);
    // `fileName` in the plug-in's NKS folder, when that folder exists and the user may read and write it.
    // [GUI thread]
    std::optional<std::filesystem::path> getNKSPresetFolder(const std::string& fileName);
    // Empties the seven meta texts of the engine ("MetaCat", "MetaF", "MetaCha", "MetaB", "MetaA",
    // "MetaD", "MetaH") when it has all of them, and answers their texts before, to be put back with
    // restoreMetaStrings; none when the engine lacks one of them (nothing changed). [GUI thread]
    std::optional<std::vector<std::string>> clearMetaStrings();
    // [GUI thread]
    void restoreMetaStrings(const std::vector<std::string>& texts);
    // The name the save form offers for `proposed` (the group name for an empty one, else "..."); with
    // "Generational Save" (and no tagger shown) a name whose file exists in the save folder is counted up:
    // Bass gives Bass 2, Bass 07 gives Bass 08, Bass 9 gives Bass 10. [GUI thread]
    std::string makeSaveName(const std::string& proposed);
    // The listed preset with the database ID `presetId`, after listing the current folder anew with
    // `reread`; null when none. [GUI thread]
    PresetListItem* findPresetItemByID(int64_t presetId, bool reread);

private:
    struct SaveRequest;
    enum class ExistingFileAnswer { none, backup, overwrite };
    AM_PresetListOwner* owner() const;
    bool savePresetFile(const std::string& presetName, bool overwriteConfirmed, bool quiet,
                        PresetFileFolder* folder);
    bool saveModulePreset(const std::string& presetName);
    bool writePresetFile(const SaveRequest& request, ExistingFileAnswer answer);
    bool writeModulePreset(const SaveRequest& request, ExistingFileAnswer answer);
    // Asks what to do with the file that exists and runs `write` with the answer (none for "Cancel"
    // and a dead list do nothing); true when it ran now and wrote.
    bool askBeforeOverwrite(const SaveRequest& request,
                            std::function<bool(PresetListSaving&, ExistingFileAnswer)> write);
    // The content of a save of type 0 or 1 (the meta texts of a host-format file emptied while it is made).
    std::vector<uint8_t> takeSaveContent(int32_t type);
    // The tags a save gives its row: those the pane shows, and of a row it writes over (`existingId`) the
    // tags only the database holds (not in the header of the file at `path` now).
    std::vector<int64_t> tagsOfSavedRow(const std::filesystem::path& path, std::optional<int64_t> existingId);
    // After a written save: the database row with `tags`, the current preset, the folder shown, the notices.
    void indexSavedPreset(const SaveRequest& request, PresetFileFolder& folder,
                          std::optional<int64_t> existingId, const std::vector<int64_t>& tags);
    PresetFileFolder* fileFolderAt(const std::string& treePath);
    // Tells the user that a save failed, and why: a full disk, a refused permission or the system's words.
    void tellSaveFailed(std::error_code cause);

    List& list;
    PresetListFileOps& fileOps;
    PresetListTags& listTags;
    PresetListMetaValues& metaValues;
    std::string lastSaveRequest;
    // Lets the answer to a question that comes on a later tick find out whether this still exists.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};
