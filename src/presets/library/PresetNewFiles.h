#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace AM_Presets {
class DatabaseView;
}
class PresetBrowserPreferences;
class PresetFileFolder;
class PresetFolder;
class PresetListFileOps;
class PresetListItem;
class PresetRootFolder;
class PresetSelection;

// New preset files outside the move and copy plan: duplicates of listed presets, and the files a drop
// brings into a folder, put into the preset database. The list holds one; it reaches the list's tree,
// database, preferences and shown folder through the list, and selects the copies in the list's selection.
//
// Threads: everything on the list's GUI thread.
class PresetNewFiles {
public:
    // What the new files ask of the list that holds them: the list implements it privately, the calls
    // named as the list's own public ones (ModulePresetList.h says what each does). [GUI thread]
    class List {
    public:
        virtual const std::string& getName() const = 0;
        virtual int32_t getMaxNameLength() const = 0;
        virtual PresetBrowserPreferences& getPreferences() = 0;
        virtual bool hasDatabase() const = 0;
        virtual AM_Presets::DatabaseView databaseView() const = 0;
        virtual PresetRootFolder* getRootFolder() const = 0;
        virtual std::vector<PresetFileFolder*> getDomainFolders() = 0;
        virtual PresetFolder* getCurrentFolder() = 0;
        virtual bool checkFileExists(const std::filesystem::path& path, bool report) = 0;
        virtual PresetListItem* findPresetItem(const std::filesystem::path& file) = 0;
        virtual void showFolder(PresetFolder* folder, bool notify) = 0;
        virtual void reloadCurrentFolder(bool notify) = 0;
        virtual void loadPreset(const PresetListItem& item) = 0;
        virtual void notifyBrowser(int32_t message, int32_t value = 0) = 0;

    protected:
        ~List() = default;
    };

    // `list`, its file operations `fileOps` and its `selection` outlive the part. [GUI thread]
    PresetNewFiles(List& list, PresetListFileOps& fileOps, PresetSelection& selection)
        : list(list), fileOps(fileOps), selection(selection) {}
    PresetNewFiles(const PresetNewFiles&) = delete;
    PresetNewFiles& operator=(const PresetNewFiles&) = delete;

    // Copies each item's file beside it under a counted name ("Pad" gives "Pad 2", "Pad 2" gives "Pad 3");
    // with "Always Save Into User Folder" on, the list "Presets" puts the copies of presets from outside
    // "User" into "User". A copy is indexed, and gets its source's favourite mark, only when it was
    // written whole. Afterwards the first copy listed is loaded and the others listed are selected with
    // it; the copies' folder is shown when they all went to one. False only for no items. [GUI thread]
    bool duplicatePresets(const std::vector<PresetListItem*>& items);
    // Indexes the files a drag source wrote for a drop: a file the database knows is indexed again under
    // its ID (its marks stay); a new preset file is added and gets the mark of the preset `origins[i]`
    // names, when given and known (a missing origin is none). Files whose names begin with "._" are never
    // indexed. Every list of the database hears that folders changed (this one alone without a database).
    // [GUI thread]
    void registerUnpackedPresets(const std::vector<std::filesystem::path>& paths,
                                 const std::vector<std::optional<std::filesystem::path>>& origins);
    // Indexes one dropped file: a preset file the database knows is indexed again under its ID (its marks
    // stay), another preset file is added ("._" files never). False when `path` is no regular file.
    // [GUI thread]
    bool addDroppedFile(const std::filesystem::path& path);
    // Copies `file` into `folder` under its own name, or a counted one when that is taken (a file there is
    // never replaced), indexes the copy and shows the folder again; the copy's path, or nothing when the
    // copy failed (logged). [GUI thread]
    std::optional<std::filesystem::path> copyFileIntoFolder(const std::filesystem::path& file,
                                                            PresetFileFolder& folder);

private:
    List& list;
    PresetListFileOps& fileOps;
    PresetSelection& selection;
};
