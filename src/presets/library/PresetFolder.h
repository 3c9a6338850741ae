#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "presets/library/PresetListItem.h"

class AM_Graphic;
class AM_PresetListOwner;
class ModulePresetList;
class PresetFileFolderList;

// One folder of a preset list's folder tree: a root, a domain folder on disk with its sub-folders, or a
// virtual folder. A folder owns its children; its tree path is its parent's path and its name joined by a
// backslash, the root's name and path being a single backslash ("\", "\Local", "\Local\Bass"), as the
// preset database stores the folder of every preset. The folder kinds override the virtual operations;
// the defaults here are a folder that lists nothing and allows nothing.
//
// Threads: the tree belongs to the editor's GUI thread; it has no lock. [GUI thread] for everything.
class PresetFolder {
public:
    explicit PresetFolder(std::string name);
    virtual ~PresetFolder();
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    // Operation bits of getAllowedOperations: copy, and the move and copy labels of a drag.
    static constexpr int32_t kDefaultOperations = 52;
    static constexpr const char* kDeleteLabel = "Move to Trash";

    // What dropping the session's items here would do; the base takes nothing ("Not Allowed").
    virtual AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session);
    // Takes the session's items; the base takes none (false).
    virtual bool performDrop(AM_DragDrop::Session& session);
    // Appends the item that hands this folder out by drag, made by `promiser` once dropped: mode 2 a ZIP
    // archive named after the folder, any other mode a folder of that name ("DropName").
    virtual void addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                                   AM_Clipboard::Promiser* promiser, int32_t mode);
    virtual int32_t getAllowedOperations(int32_t mode);
    // Fulfils the promise of an item this folder gave: writes its content below `targetDirectory` under
    // the item's "DropName" and answers what it wrote. A name taken there asks the user ("Replace",
    // "Keep Both", "Stop"; a ZIP archive gets a numbered name without asking) without waiting for the
    // answer: this answers nothing then, and the answer writes (see fulfilPromise). Never throws: a
    // failure is logged and answers nothing.
    virtual AM_Clipboard::PathList getPromisedPaths(const AM_Clipboard::Item& item,
                                                    const std::filesystem::path& targetDirectory);
    // What a fulfilled promise wrote, and the item as the promise left it (where each copy came from, as
    // findOriginalPaths reads it). `records` may be a copy of the dropped item.
    using PromiseDone =
        std::function<void(const AM_Clipboard::PathList& made, const AM_Clipboard::Item& records)>;
    // The promise of `getPromisedPaths` for a drop that can wait: `done` gets what was written at once, or,
    // when a taken name asks the user, on the later tick that brings the answer ("Stop": nothing). The
    // question holds no reference to the item, the drag or the tree: an answer that comes after this folder
    // went (the list was read again, the editor closed) writes nothing and `done` is not called, so `done`
    // may rely on this folder's list.
    void fulfilPromise(const AM_Clipboard::Item& item, const std::filesystem::path& targetDirectory,
                       PromiseDone done);
    // Writes the folder's content for a promised item at `target`: the base copies its presets and those
    // of the folders below into that folder tree. False when nothing could be written.
    virtual bool writePromisedContent(const AM_Clipboard::Item& item, const std::filesystem::path& target);
    // The label of an action that removes selected presets from this folder; empty when there is none.
    virtual std::string getRemoveLabel();
    virtual void removeFromPresets(const std::vector<PresetListItem*>& items);
    // The debug log: this folder's line ("level - name"), then each child's tree.
    virtual void dumpTree();
    virtual void dump();
    virtual void setExpanded(bool expand);
    // Whether every ancestor below the root is expanded (the folder's own expansion does not count).
    virtual bool isVisible();
    virtual const std::string& getName();
    virtual bool isRoot();
    virtual std::string getDisplayName();
    // The graphic the folder view shows beside the folder; null when `wantIcon` is false or it has none.
    virtual AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon);
    virtual bool canRename();
    virtual bool canDelete();
    virtual bool canRunDeleteAction();
    virtual bool reservedQuery();
    virtual bool canCreateSubFolder();
    virtual const char* getDeleteLabel();
    virtual const std::string& getPath();
    virtual std::vector<PresetFolder*> getChildren();
    // Hangs the folder below `parent` (null: below none); once it hangs below a root, the paths and levels
    // of its subtree are computed (and a file-system folder reads its directory tree).
    virtual void setParent(PresetFolder* parent, bool flag = false);
    // The folder after this one in the folder view's order (pre-order); `all` ignores expansion. A folder
    // that builds its children on first use builds them when the walk goes below it.
    virtual PresetFolder* next(bool all);
    // The folder before this one; null for the first folder below the root.
    virtual PresetFolder* previous(bool all);
    // Null when the folder has no children.
    virtual PresetFolder* firstChild();
    virtual PresetFolder* lastChild();
    // The ancestor at `level` (the folder itself for its own level or deeper, the root for 0).
    virtual PresetFolder* ancestorAtLevel(uint8_t level);
    // The first folder below this one of that name (a direct child before any deeper folder); with
    // `fileFoldersOnly` only file folders count.
    virtual PresetFolder* findFolderByName(const char* name, bool fileFoldersOnly);
    virtual PresetFolder* findFolderByPath(const std::string& path, bool fileFoldersOnly);
    virtual PresetFolder* findFileFolderByDirectory(const std::filesystem::path& directory);
    // The rows below this folder in the folder view: the children and, of those expanded (all: of
    // every one), their rows.
    virtual int countVisibleDescendants(bool all);
    virtual int getPresetCount();
    virtual std::vector<PresetListItem> getPresets();
    // The folder's presets among `presetIDs` (rows another object of the database wrote), read by the
    // folder's own query restricted to them, in no particular order; nothing (the base) for a folder that
    // cannot tell by a row alone whether it holds it, which is then listed again whole.
    virtual std::optional<std::vector<PresetListItem>> getPresetsAmong(const std::vector<int64_t>& presetIDs);
    virtual std::vector<std::filesystem::path> getPresetPaths();
    virtual bool hasPresets();
    // Recomputes the path and level of this folder and its subtree from the parent.
    virtual void updatePathAndLevel();
    virtual void onDatabaseReady();
    virtual void onTagsChanged(int first, int second);
    virtual void onPresetFieldChanged(int field);
    virtual void onFolderSelected();
    virtual void onFoldersChanged();
    // Rows of the database changed and none of its folders: a folder that counts by a query counts again.
    virtual void onPresetRowsChanged();
    virtual void onFolderListChanged();
    virtual void onSearchesChanged();
    virtual void onSearchItemsChanged();
    // The list that owns the tree; null for a folder that does not hang below a root.
    virtual ModulePresetList* getModulePresetList();
    // What that list answers its file folders; null likewise.
    virtual PresetFileFolderList* getFileFolderList();
    // Whether presets can be found in this folder or below.
    virtual bool containsPresets();
    virtual void rename(AM_PresetListOwner* owner, const std::string& newName);
    virtual const std::vector<std::string>& getMenuActions();
    virtual bool performMenuAction(const std::string& action, const std::vector<std::string>& arguments);
    virtual bool isDirectoryFolder();
    // Whether the folder shows the result of a search (one of the history or a saved one).
    virtual bool isSearchResult() { return false; }
    // The name under which the folder is written out and offered to a rename.
    virtual const std::string& getArchiveName();
    virtual std::optional<int64_t> getTagID();
    virtual void updateCount();
    virtual bool canDrag(int32_t modifiers);
    virtual std::optional<std::string> getNewValueAction();
    virtual std::vector<std::filesystem::path> getDroppedPaths();
    virtual std::string buildPath();
    virtual const std::string& getBaseDisplayName();
    virtual void setPath(const std::string& treePath);

    // As `next`, among the children built so far: for the passes over the whole tree that need no
    // branch built (the expansion level, the folder count pass), so that a branch never asked for stays
    // unbuilt.
    PresetFolder* nextBuilt(bool all);

    // The first folder below this one for which `predicate` holds: the direct children first, then the
    // same search below each child in order, every branch on the way built. The folder itself is never
    // tested. The lookups by name and path below build only what they can find something in.
    PresetFolder* findFolder(const std::function<bool(const PresetFolder*)>& predicate);
    // Calls `function` once for this folder and every folder below it, each before its descendants and
    // siblings from the last to the first. A folder's children are read after the call on it, so the
    // function may rebuild the children of the folder it is given.
    void forEachFolder(const std::function<void(PresetFolder*)>& function);

    // Takes `child` over: hangs it below this folder and appends it. Answers the child.
    PresetFolder* adoptChild(std::unique_ptr<PresetFolder> child);
    // Destroys every child; the list first drops whatever it holds of them.
    void removeChildren();
    // Destroys the child `child` (nothing when it is none of the children); the list first drops whatever
    // it holds of it.
    void removeChild(const PresetFolder* child);
    // Sorts the children by name in natural order.
    void sortChildren();
    // The children built so far (see prepareChildren).
    std::size_t getNumChildren() const { return children.size(); }
    PresetFolder* getParent() const { return parent; }
    int getLevel() const { return level; }
    bool isExpanded() const { return expanded; }
    bool isCountRequested() const { return countRequested; }
    void setCountRequested(bool requested) { countRequested = requested; }
    bool isCountStale() const { return countStale; }
    void setDraggable(bool flag) { draggable = flag; }
    // Whether `folder` is this folder or lies below it.
    bool contains(const PresetFolder* folder) const;

    // Extensions compared exactly (case matters). [any thread]
    static bool isPresetFileExtension(const std::filesystem::path& path);
    static bool isH2pExtension(const std::filesystem::path& path);
    static bool isTuningExtension(const std::filesystem::path& path);

protected:
    std::string name;
    int level = 0;
    bool expanded = false;
    PresetFolder* parent = nullptr;
    std::vector<std::unique_ptr<PresetFolder>> children;
    std::string path;
    bool countRequested = false;
    bool countStale = true;
    bool draggable = true;

    // The path and level of this folder alone, from its parent.
    void updateOwnPathAndLevel();
    // Builds the children of a folder that builds them only once they are first asked for (a branch whose
    // children cost a database query); nothing for a folder that has them from the start. Called before
    // the children are read for a walk, a lookup or a listing.
    virtual void prepareChildren() {}

private:
    using FolderPredicate = std::function<bool(const PresetFolder*)>;

    // Writes the promised content at `destination` (a ZIP archive or a folder); its path, or nothing after
    // a logged failure.
    AM_Clipboard::PathList writePromise(const AM_Clipboard::Item& item,
                                        const std::filesystem::path& destination);
    // Lets an answer that comes on a later tick find out whether this folder still exists; made when a
    // question first needs it.
    std::weak_ptr<bool> lifetimeToken();
    std::shared_ptr<bool> lifetime;

    // The index of `child` among the children; the number of children when it is none of them.
    std::size_t indexOf(const PresetFolder* child) const;
    // `findFolder`, building the children of the folders `buildsBelow` holds for before going below them
    // (the search looks only among the children built so far below any other).
    PresetFolder* findBelow(const FolderPredicate& predicate, const FolderPredicate& buildsBelow);
};

// The root of a list's tree, named "\" and expanded; it points back to its list, and to what the list
// answers its file folders.
class PresetRootFolder : public PresetFolder {
public:
    PresetRootFolder(ModulePresetList* list, PresetFileFolderList* fileFolderList);
    bool isRoot() override { return true; }
    void updatePathAndLevel() override {}
    ModulePresetList* getModulePresetList() override { return list; }
    PresetFileFolderList* getFileFolderList() override { return fileFolderList; }
    bool isDirectoryFolder() override { return true; }

private:
    ModulePresetList* list;
    PresetFileFolderList* fileFolderList;
};

// A folder that shows its preset count after its name: "Bass (*)" until the count is known, then
// "Bass (12)".
class PresetFolderWithCountInName : public PresetFolder {
public:
    using PresetFolder::PresetFolder;
    std::string getDisplayName() override;
    bool containsPresets() override;
    void updateCount() override;
    void updateDisplayName();
    int getCount() const { return count; }

protected:
    std::string displayCache;
    int count = 0;
};

// A folder that shows a graphic of the skin by name.
class PresetVirtualFolder : public PresetFolder {
public:
    PresetVirtualFolder(std::string name, std::optional<std::string> iconName);
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;

protected:
    std::optional<std::string> iconName;
};

// A view that drags the folders of a preset list (the folder view): the list it shows and the folder it
// drags, if any. [GUI thread]
class AM_PresetFolderDragSource {
public:
    virtual ModulePresetList* getDraggedFolderList() = 0;
    virtual PresetFolder* getDraggedFolder() = 0;

protected:
    ~AM_PresetFolderDragSource() = default;
};

// The files of the folder dragged in `session` when the drag comes from a folder view of `list`: the
// folder's presets, then those of each of its direct children, in list order; empty for any other drag.
// [GUI thread]
std::vector<std::filesystem::path> collectDraggedFolderPresetPaths(AM_DragDrop::Session& session,
                                                                   const ModulePresetList* list);

// The name of a preset field number of the database's field notices ("Author" ... "Bank"); empty for any
// other number. [any thread]
std::string presetFieldName(int field);
