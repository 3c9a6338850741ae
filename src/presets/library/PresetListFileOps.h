#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AM_Presets {
class DatabaseView;
}
class AM_PresetListOwner;
class PresetFileFolder;
class PresetFolder;
class PresetListItem;
class PresetRootFolder;
class PresetSelection;

// Renaming, deleting, moving and copying presets and folders of one preset list, and new folders.
// Deleting and replacing move to the desktop's Trash, never erase; nothing on disk is ever replaced by a
// rename or a move. The shipped presets' folder is read-only: a rename, a removal, a new folder or a move
// or copy that would change it is refused (refusedInFactory). Every refusal is told in a message box. The
// list holds it and hands it out (ModulePresetList::fileOps); its folders, current preset and selection
// follow the files that moved.
class PresetListFileOps {
public:
    // What the file operations ask and change of the list that holds them: the list implements it privately,
    // the calls named as the list's own public ones (ModulePresetList.h says what each does). [GUI thread]
    class List {
    public:
        virtual AM_PresetListOwner* getOwner() const = 0;
        virtual const std::string& getName() const = 0;
        virtual int32_t getMaxNameLength() const = 0;
        virtual std::optional<int64_t> getCurrentPresetId() const = 0;
        virtual const std::string& getCurrentPresetName() const = 0;
        virtual const std::string& getCurrentPresetExtension() const = 0;
        virtual const std::string& getCurrentFolderPath() const = 0;
        virtual const std::string& getDisplayFolderPath() const = 0;
        virtual const std::string& getCurrentPresetFolderPath() const = 0;
        virtual bool hasDatabase() const = 0;
        virtual bool isDatabaseReady() const = 0;
        virtual AM_Presets::DatabaseView databaseView() const = 0;
        virtual PresetRootFolder* getRootFolder() const = 0;
        virtual PresetFolder* getCurrentFolder() = 0;
        virtual bool checkFileExists(const std::filesystem::path& path, bool report) = 0;
        virtual PresetListItem* findPresetItem(const std::filesystem::path& file) = 0;
        virtual void showFolder(PresetFolder* folder, bool notify) = 0;
        virtual void reloadCurrentFolder(bool notify) = 0;
        virtual void updateFolderList() = 0;
        virtual void rebuildFolderTree() = 0;
        virtual void storePresetFolder(PresetFolder* folder = nullptr) = 0;
        virtual void storeDisplayFolder() = 0;
        virtual void setCountState(int32_t state) = 0;
        virtual void sendPresetNameToAudioMan(const char* presetName = nullptr,
                                              const char* extension = nullptr) = 0;
        virtual void notifyListChanged(int32_t value) = 0;
        virtual void notifyBrowser(int32_t message, int32_t value = 0) = 0;

        // The selected files.
        virtual PresetSelection& selectedFiles() = 0;
        // Runs `rewrite` on the current folder's, the display folder's and the current preset's folder's
        // tree paths.
        virtual void rewriteFolderPaths(const std::function<void(std::string&)>& rewrite) = 0;
        // The current preset is now named `newName`; a non-empty `folderPath` is its folder's tree path.
        virtual void followCurrentPreset(const std::string& newName, const std::string& folderPath) = 0;
        // The current preset's file went: its database ID is forgotten.
        virtual void forgetCurrentPresetId() = 0;
        // A list without a database hears of its own changes here.
        virtual void presetsChangedHere() = 0;
        virtual void foldersChangedHere() = 0;
        // Every list of the library hears that folders changed, or that the folder tree is to be built
        // again from the database's folder cache (this list alone without a library).
        virtual void tellFoldersChanged() = 0;
        virtual void tellFolderCacheChanged() = 0;
        // A preset field was written (a rename: the name): every list of the library hears it.
        virtual void tellPresetFieldChanged(int field) = 0;

    protected:
        ~List() = default;
    };

    // `list` holds this and outlives it. [GUI thread]
    explicit PresetListFileOps(List& list) : list(list) {}
    PresetListFileOps(const PresetListFileOps&) = delete;
    PresetListFileOps& operator=(const PresetListFileOps&) = delete;

    // All calls: [GUI thread].
    // Renames the listed preset `item` to `newName` (stripped of blanks; it must be shorter than the
    // maximum name length). The current preset and the selection follow it. False when the name was
    // refused, the file is missing or the name is the same; true when a rename was tried.
    bool renamePreset(const PresetListItem& item, const std::string& newName);
    // Renames the folder's directory; the current folder, the display folder and the selection follow.
    bool renameFolder(PresetFileFolder& folder, const std::string& newName);
    // Moves the presets' files to the Trash; all must exist, else none goes (false). The user is told of
    // the files that could not go (they keep their rows); false when none went.
    bool deletePresets(const std::vector<PresetListItem*>& items);
    // Moves the folder to the Trash (`alreadyGone`: it vanished, only the tree and the database follow).
    // When it holds the current folder, the folder before it is shown, else the one after its subtree;
    // without either, nothing is deleted (false).
    bool deleteFolder(PresetFileFolder& folder, bool alreadyGone);
    // After a drag from the folder view (`fromFolderView`) or the preset list: the paths reported missing
    // leave the tree and the database. True when something followed.
    bool removeVanishedAfterDrag(const std::vector<std::filesystem::path>& paths, bool fromFolderView);
    // A new sub-folder `folderName` of `parent`, shown; null when refused or not made.
    PresetFileFolder* createFolder(PresetFileFolder& parent, const std::string& folderName);
    // The Replace step of a move or copy: the item at `path` goes to the Trash with its rows. False, and
    // nothing changed, when that failed or the database exists but is not ready.
    bool removeExistingTarget(const std::filesystem::path& path);
    // The outcome of a move or copy once it ran: whether something was moved or copied, and the path each
    // item of the plan (the paths given, not the contents of folders) was written to, in order.
    using TransferDone = std::function<void(bool done, const std::vector<std::filesystem::path>& targets)>;
    // Moves or copies `paths` into the folder (PresetListTransfer.cpp). Items whose target exists raise
    // one question for all of them ("Replace", "Keep Both", "Skip", "Cancel"); its answer may come on a
    // later tick, and the move then runs with the sources that still exist. A copy onto the folder that
    // holds an item makes a uniquely named copy without a question; a move of it does nothing. True when
    // something was moved or copied, or when the question is open; `done` hears the outcome.
    bool moveIntoFolder(const std::vector<std::filesystem::path>& paths, PresetFileFolder& folder,
                        TransferDone done = {});
    bool copyIntoFolder(const std::vector<std::filesystem::path>& paths, PresetFileFolder& folder,
                        TransferDone done = {});
    // The notices after a change of files: every list of the library hears that folders changed (this
    // list alone without a library), or that the folder cache changed and the trees are to be rebuilt.
    void announceFoldersChanged();
    void announceFolderCacheChanged();
    // After the directory `from` (tree path `fromTree`) became `to` (`toTree`): the current, display and
    // current preset's folder paths and the selection follow, by whole path components.
    void followMovedFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& fromTree, const std::string& toTree);
    // After the preset file `from` became `to` (in the folder `toTree`): the selection follows, and the
    // current preset when it is the preset `presetId`.
    void followMovedPreset(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::optional<int64_t> presetId, const std::string& toTree);

    // Whether `path` is the shipped presets' folder ("Factory") or lies below it: its files belong to the
    // installation, which writes them anew, so the browser renames, trashes and adds nothing there.
    bool isInFactory(const std::filesystem::path& path) const;
    // When one of `touched` is in the shipped presets' folder: tells the user under `title` that it stays
    // as installed, offers to copy `toCopy` into "User" (the answer may come on a later tick), and
    // answers true; false, doing nothing, otherwise.
    bool refusedInFactory(const std::vector<std::filesystem::path>& touched,
                          const std::vector<std::filesystem::path>& toCopy, const char* title);

private:
    // `typed` checked for a preset or folder: the stripped name, or none after telling the user under
    // `title`.
    std::optional<std::string> checkTypedName(const std::string& typed, const char* title);
    // The same for a folder's name, which must also fit a file system's name (255 bytes).
    std::optional<std::string> checkFolderName(const std::string& typed, const char* title);
    // Tells the user `text` under `title`, when the list has an owner.
    void tell(const char* title, const std::string& text);
    // The folder to show instead of `folder` when it holds the current folder: the one before it, else the
    // one after its subtree; null when it does not hold the current folder or there is none.
    PresetFolder* folderOutside(PresetFolder& folder, bool& holdsCurrent);
    bool transfer(const std::vector<std::filesystem::path>& paths, PresetFileFolder& folder, bool move,
                  TransferDone done);

    List& list;
    // Lets the answer to a question that comes on a later tick find out whether the list still exists.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};
