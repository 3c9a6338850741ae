#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/OutputFile.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetListTypes.h"

namespace AM_Presets {
class DatabaseView;
struct FolderCacheNode;
} // namespace AM_Presets
namespace AM_FileArchive {
class Reader;
class Writer;
} // namespace AM_FileArchive

class PresetFileFolder;

// What a file folder asks of the list whose tree holds it: the list's kind and database, its check that a
// directory exists, and its renaming and deleting of folders (the files, the database and the tree move
// together). [GUI thread]
class PresetFileFolderList {
public:
    virtual PresetListKind getKind() const = 0;
    virtual bool isDatabaseUsable() const = 0;
    virtual bool showsJunk() const = 0;
    virtual AM_Presets::DatabaseView databaseView() const = 0;
    // Whether `path` exists; when not and `report`, the user is told.
    virtual bool checkFileExists(const std::filesystem::path& path, bool report) = 0;
    virtual void renameFileFolder(PresetFileFolder& folder, const std::string& newName) = 0;
    // Moves the folder's directory to the trash; false when it stayed.
    virtual bool deleteFileFolder(PresetFileFolder& folder) = 0;

protected:
    ~PresetFileFolderList() = default;
};

// A folder that stands for a directory on disk: a domain folder ("Local", "User", "Factory") or one of
// their sub-folders. A directory name may hold a backslash on Linux; such a folder is kept and listed like
// any other. [GUI thread] for everything.
class PresetFileFolder : public PresetFolder {
public:
    // One trailing "/" of `directory` is removed, never from "/" itself.
    PresetFileFolder(std::string name, const std::filesystem::path& directory);

    const std::filesystem::path& getDirectory() const { return directory; }

    // A new child of the same kind for the sub-directory `childName`, sorted in among the children.
    virtual PresetFolder* addChildFolder(const std::string& childName);
    // Rebuilds the child folders.
    virtual void rescanChildren() = 0;
    // Creates the directory with its missing parents when nothing is at it; throws the file-system error.
    virtual void ensureDirectory();
    virtual std::unique_ptr<PresetFileFolder>
    createChildFolder(const std::string& childName, const std::filesystem::path& childDirectory) = 0;

    int32_t getAllowedOperations(int32_t mode) override;
    // Presets, folders and ZIP archives dropped here are moved, copied or unpacked into the directory,
    // after the files from outside the editor passed the checks of the list's product and module.
    AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session) override;
    // True when the drop moved or copied something, or started unpacking its ZIP archives on a task
    // thread (ModulePresetList::startArchiveDrop): the list's tick finishes those.
    bool performDrop(AM_DragDrop::Session& session) override;
    // Modes 0 and 1: the directory itself; mode 2 a promised ZIP archive as the base; no other mode.
    void addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                           AM_Clipboard::Promiser* promiser, int32_t mode) override;
    // Packs the directory as it is on disk (hidden members, ".json" files and "__MACOSX" left out) into
    // a new ZIP archive at `target`.
    bool writePromisedContent(const AM_Clipboard::Item& item, const std::filesystem::path& target) override;
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    // Neither a domain folder nor "MIDI Programs" can be renamed.
    bool canRename() override;
    // Level 2 and deeper.
    bool canDelete() override;
    bool canRunDeleteAction() override;
    // Down to level 6.
    bool canCreateSubFolder() override;
    bool containsPresets() override { return true; }
    bool isDirectoryFolder() override { return true; }
    // Renames through the list (the owner is not used).
    void rename(AM_PresetListOwner* owner, const std::string& newName) override;
    // "Move to Trash" deletes the folder through the list; any other action does nothing (false).
    bool performMenuAction(const std::string& action, const std::vector<std::string>& arguments) override;

    // Whether something exists at the directory.
    bool exists() const;

protected:
    // The directories of the file folders from this one up: a walk never enters one of them again (a
    // symbolic link back to an ancestor would loop).
    bool isOnWalkPath(const platform::FileIdentity& identity) const;
    // The sub-directories of the directory in iteration order, without those already on the walk's path
    // (logged); an unreadable directory ends the list with the warning line.
    std::vector<std::filesystem::path> listSubDirectories();
    // Whether the list's files pass the filter of the owning list's kind.
    bool passesFilter(const std::filesystem::path& file);
    // The list's check that the directory exists (telling the user when not); true without a list.
    bool checkDirectory();
    // The parts of a drop's answer and of the drop itself (see PresetFileFolderDrops.cpp).
    void answerFolderDrop(AM_DragDrop::Session& session, const AM_Clipboard::Item& folder,
                          AM_DragDrop::DropAction& answer, bool& duplicate);
    void answerPresetDrop(AM_DragDrop::Session& session, AM_Clipboard::Item* presetItem,
                          AM_Clipboard::Item* hostItem, AM_DragDrop::DropAction& answer, bool& duplicate);
    // A drop onto a folder of the shipped presets: refused, told, and its existing files offered as a copy
    // into "User"; always false.
    bool refuseDropIntoFactory(AM_DragDrop::Session& session, ModulePresetList& list,
                               AM_Clipboard::Type type);
    // Collects the preset paths of the drop (checking those from outside the editor) and registers what a
    // promise wrote here; false when a check refused them.
    bool takeDroppedPresets(AM_DragDrop::Session& session, ModulePresetList& list, AM_Clipboard::Type type,
                            std::vector<std::filesystem::path>& dropped, AM_Clipboard::Item*& lastItem);
    bool applyDrop(AM_DragDrop::Session& session, ModulePresetList& list,
                   const std::vector<std::filesystem::path>& dropped, AM_Clipboard::Item* lastItem);
    void packDirectoryEntries(AM_FileArchive::Reader& reader, AM_FileArchive::Writer& writer,
                              const std::filesystem::path& target);

    std::filesystem::path directory;
    platform::FileIdentity identity;
};

// A file folder that reads the disk: its presets are the matching files of its directory, its
// sub-folders the sub-directories, read whenever it is attached below a root.
class PresetFSFolder : public PresetFileFolder {
public:
    using PresetFileFolder::PresetFileFolder;

    int getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    bool hasPresets() override;
    void updatePathAndLevel() override;
    void rescanChildren() override;
    std::unique_ptr<PresetFileFolder> createChildFolder(const std::string& childName,
                                                        const std::filesystem::path& childDirectory) override;
};

// A file folder whose presets and count come from the preset database, by its tree path; its sub-folders
// come from a directory walk or from the database's folder cache.
class PresetDBFolder : public PresetFileFolder {
public:
    using PresetFileFolder::PresetFileFolder;

    int getPresetCount() override;
    // By the count query: nothing is listed.
    bool hasPresets() override { return getPresetCount() > 0; }
    std::vector<PresetListItem> getPresets() override;
    void setPath(const std::string& treePath) override;
    void rescanChildren() override;
    std::unique_ptr<PresetFileFolder> createChildFolder(const std::string& childName,
                                                        const std::filesystem::path& childDirectory) override;
    // Rebuilds the children as the folder cache's `node` has them (none for null), without touching the
    // disk.
    void buildFromFolderCache(const AM_Presets::FolderCacheNode* node);

    // "p.path = '<tree path, quotes doubled>'", empty until the folder has a path.
    const std::string& getPathCondition() const { return pathCondition; }

private:
    std::string pathCondition;
};
