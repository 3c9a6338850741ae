#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PresetFolder;
class PresetListItem;
class PresetRootFolder;
struct PresetFolderMenuEntry;

// Stepping from preset to preset through the whole folder tree, and the lookups of listed presets and of
// the folder menu's rows. The list holds one; it walks the list's tree, shows folders and loads presets
// through the list, and looks into the list's listed presets.
//
// Threads: everything on the list's GUI thread.
class PresetListNavigation {
public:
    // What the stepping asks of the list that holds it: the list implements it privately, the calls named
    // as the list's own public ones (ModulePresetList.h says what each does). [GUI thread]
    class List {
    public:
        virtual bool hasDatabase() const = 0;
        virtual bool isDatabaseUsable() const = 0;
        virtual bool showsJunk() const = 0;
        virtual std::optional<int64_t> getCurrentPresetId() const = 0;
        virtual const std::string& getDisplayFolderPath() const = 0;
        virtual const std::string& getCurrentPresetFolderPath() const = 0;
        virtual std::recursive_mutex& getListMutex() = 0;
        virtual PresetRootFolder* getRootFolder() const = 0;
        virtual PresetFolder* getCurrentFolder() = 0;
        virtual std::pair<PresetListItem*, int> findCurrentPreset() = 0;
        virtual void showFolder(PresetFolder* folder, bool notify) = 0;
        virtual void loadPreset(const PresetListItem& item) = 0;
        virtual void notifyBrowser(int32_t message, int32_t value = 0) = 0;

    protected:
        ~List() = default;
    };

    // `list` and `listed` (its listed presets) outlive the part. [GUI thread]
    PresetListNavigation(List& list, std::vector<PresetListItem>& listed) : list(list), presets(listed) {}
    PresetListNavigation(const PresetListNavigation&) = delete;
    PresetListNavigation& operator=(const PresetListNavigation&) = delete;

    // The editor's "next" command: loads the preset after the current one, on into the following folders
    // of the tree (a folder is asked for its count, not listed, until one holds presets). Answers the
    // index loaded in the listed presets (0 when it came from a following folder), or -1 when it wrapped
    // round to the first preset from "Local" on, or when nothing could be loaded (a database that is not
    // usable loads nothing). Holds the loaders' lock throughout. [GUI thread]
    int loadNextPreset();
    // The same backwards: the last preset of the first preceding folder that has any; at the start of
    // the tree the last preset of the last folder that has any (-1). [GUI thread]
    int loadPreviousPreset();
    // The first preset of the file folders from "Local" on in tree order (shown); null when none has one.
    // [GUI thread]
    PresetListItem* firstLocalPreset();
    // The last preset of the tree (of its file folders only, with `fileFoldersOnly`), searched backwards
    // from its end; the folder found is shown. Null when none. [GUI thread]
    PresetListItem* lastPresetInTree(bool fileFoldersOnly);
    // Whether the current preset's ID is among the listed presets. [GUI thread]
    bool isCurrentPresetListed() const;
    // The listed preset whose name, extension and directory are those of `path`; null when none.
    // [GUI thread]
    PresetListItem* findPresetByPath(const std::filesystem::path& path);
    // The first listed preset whose name and extension are those of `path`, in any directory, with its
    // index; {null, -1} when none. [GUI thread]
    std::pair<PresetListItem*, int> findPresetIndexByPath(const std::filesystem::path& path);
    // The paths that are directories of file folders of the tree, and the files `accepts` takes that lie
    // directly in such a directory. [GUI thread]
    int countKnownPaths(const std::vector<std::filesystem::path>& paths,
                        const std::function<bool(const std::filesystem::path&)>& accepts);
    // The rows of the folder menu: the folders below the display folder (levels counted from it), then,
    // when the display folder is not the root, every virtual top-level folder with what is expanded below
    // it (absolute levels). "Junk" only with "ShowJunk". Expands the display folder. [GUI thread]
    std::vector<PresetFolderMenuEntry> getFolderMenuEntries(bool all);

private:
    List& list;
    std::vector<PresetListItem>& presets;
};
