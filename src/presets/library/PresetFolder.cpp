/*
 * Keeps the tree of preset folders and answers for the plain folder whatever a kind of folder does
 * not answer itself. Parents own their children, while the pointer back to the parent owns
 * nothing. Some children are made on first use: the walks and searches call prepareChildren()
 * before they read `children`, and code that reads `children` directly sees what has been built so
 * far. Tree paths and levels hold good once a folder hangs below a root, since adoptChild() works
 * them out through setParent(). Before children are destroyed, the owning list is told to release
 * the folders concerned.
 */
#include "presets/library/PresetFolder.h"

#include <algorithm>
#include <string_view>

#include "AM_Files/fs/AM_NaturalOrder.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabasePath.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolderDragDrop.h"

namespace {

constexpr char kSeparator = '\\';

bool hasExtension(const std::filesystem::path& path, std::string_view extension) {
    return path.extension().native() == extension;
}

void appendPresetPaths(PresetFolder& folder, std::vector<std::filesystem::path>& paths) {
    for (const PresetListItem& item : folder.getPresets())
        paths.push_back(item.getPath());
}

} // namespace

PresetFolder::PresetFolder(std::string folderName) : name(std::move(folderName)) {}

PresetFolder::~PresetFolder() = default;

// An empty answer together with performDrop() returning false makes a folder refuse drops by
// default; a folder that takes them, as PresetFileFolder does, has to override both.
AM_DragDrop::DropAction PresetFolder::getDropAction(AM_DragDrop::Session&) {
    return {};
}

bool PresetFolder::performDrop(AM_DragDrop::Session&) {
    return false;
}

// Adds one item that carries a name but no paths: the promiser handed to it stands for the
// content. Mode 2 offers an archive, so a folder "Bass" is named "Bass.zip"; other modes offer a
// folder, named by safeFolderName().
void PresetFolder::addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                                     AM_Clipboard::Promiser* promiser, int32_t mode) {
    constexpr int32_t kArchiveMode = 2;
    const bool archive = mode == kArchiveMode;
    auto item = std::make_unique<AM_Clipboard::Item>(promiser, archive ? AM_Clipboard::kTypeArchive
                                                                       : AM_Clipboard::kTypeFolder);
    const std::string& archiveName = getArchiveName();
    item->setUserData(AM_Clipboard::kKeyDropName,
                      archive ? archiveName + ".zip" : safeFolderName(archiveName));
    items.push_back(std::move(item));
}

int32_t PresetFolder::getAllowedOperations(int32_t) {
    return kDefaultOperations;
}

std::string PresetFolder::getRemoveLabel() {
    return {};
}

void PresetFolder::removeFromPresets(const std::vector<PresetListItem*>&) {}

// Prints the children built so far and builds none, so a dump leaves the tree as it was.
void PresetFolder::dumpTree() {
    dump();
    for (const auto& child : children)
        child->dumpTree();
}

void PresetFolder::dump() {
    AM_STD::debugPrintf("%d - %s", level, name.c_str());
}

void PresetFolder::setExpanded(bool expand) {
    expanded = expand;
}

// The folder's own expanded state plays no part, only that of the ancestors below the root. The
// root is tested before its expanded flag, so its children are visible whatever the flag says. A
// folder without a parent counts as visible.
bool PresetFolder::isVisible() {
    for (PresetFolder* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
        if (ancestor->isRoot()) return true;
        if (!ancestor->expanded) return false;
    }
    return true;
}

const std::string& PresetFolder::getName() {
    return name;
}

bool PresetFolder::isRoot() {
    return false;
}

std::string PresetFolder::getDisplayName() {
    return name;
}

AM_Graphic* PresetFolder::getIcon(AM_PresetListOwner&, bool) {
    return nullptr;
}

bool PresetFolder::canRename() {
    return false;
}

bool PresetFolder::canDelete() {
    return false;
}

bool PresetFolder::canRunDeleteAction() {
    return false;
}

bool PresetFolder::reservedQuery() {
    return false;
}

bool PresetFolder::canCreateSubFolder() {
    return false;
}

const char* PresetFolder::getDeleteLabel() {
    return kDeleteLabel;
}

const std::string& PresetFolder::getPath() {
    return path;
}

// The vector is a copy, so the caller may walk it while children are added or sorted. The pointers
// own nothing: a child removed meanwhile leaves a dangling one behind.
std::vector<PresetFolder*> PresetFolder::getChildren() {
    prepareChildren();
    std::vector<PresetFolder*> copy;
    copy.reserve(children.size());
    for (const auto& child : children)
        copy.push_back(child.get());
    return copy;
}

// Path and level are worked out only when the chain of parents ends in a root. A subtree put
// together on its own keeps its old values until its top is attached; then the whole subtree is
// updated in one pass.
void PresetFolder::setParent(PresetFolder* newParent, bool) {
    parent = newParent;
    for (PresetFolder* folder = this; folder != nullptr; folder = folder->parent)
        if (folder->isRoot()) {
            updatePathAndLevel();
            return;
        }
}

// Gives children.size() for a folder that is not a child, so callers have to check the range
// before they use the index.
std::size_t PresetFolder::indexOf(const PresetFolder* child) const {
    std::size_t index = 0;
    while (index < children.size() && children[index].get() != child)
        ++index;
    return index;
}

// Next folder in tree order, parents before their children. Children are built only if the walk
// may enter them, which keeps collapsed virtual folders unbuilt unless `all` is set.
PresetFolder* PresetFolder::next(bool all) {
    if (expanded || all) prepareChildren();
    return nextBuilt(all);
}

PresetFolder* PresetFolder::nextBuilt(bool all) {
    if (!children.empty() && (expanded || all)) return children.front().get();
    // With nothing to enter below, climb until some ancestor or the folder itself has a following
    // sibling. In a tree A(B, C), D the step after C finds none in A, climbs to A and gives D.
    // Running out of parents ends the walk.
    for (PresetFolder* folder = this; folder->parent != nullptr; folder = folder->parent) {
        const std::size_t index = folder->parent->indexOf(folder);
        if (index + 1 < folder->parent->children.size()) return folder->parent->children[index + 1].get();
    }
    return nullptr;
}

// The reverse of next(): the last folder reachable below the preceding sibling, or the parent for
// a first child. The root is not returned, so the first folder below it has no predecessor.
PresetFolder* PresetFolder::previous(bool all) {
    if (parent == nullptr) return nullptr;
    const std::size_t index = parent->indexOf(this);
    if (index == 0 || index >= parent->children.size()) return parent->isRoot() ? nullptr : parent;
    PresetFolder* before = parent->children[index - 1].get();
    // Go down through last children while they are open: if the sibling before is expanded and
    // ends in an expanded folder with children X and Y, the answer is Y.
    while (all || before->expanded) {
        PresetFolder* last = before->lastChild();
        if (last == nullptr) break;
        before = last;
    }
    return before;
}

PresetFolder* PresetFolder::firstChild() {
    prepareChildren();
    return children.empty() ? nullptr : children.front().get();
}

PresetFolder* PresetFolder::lastChild() {
    prepareChildren();
    return children.empty() ? nullptr : children.back().get();
}

// Gives the folder itself if it already lies at `wanted` or above it. On a detached chain it stops
// at the topmost folder, whose level may still be greater.
PresetFolder* PresetFolder::ancestorAtLevel(uint8_t wanted) {
    PresetFolder* folder = this;
    while (wanted < folder->level && folder->parent != nullptr)
        folder = folder->parent;
    return folder;
}

PresetFolder* PresetFolder::findFolder(const std::function<bool(const PresetFolder*)>& predicate) {
    return findBelow(predicate, [](const PresetFolder*) { return true; });
}

// Tests all direct children before going deeper, then searches one child's whole subtree before
// the next one's. So with children A and B, a match deep in A wins over one directly in B. The
// starting folder itself is not tested. `buildsBelow` decides only whether missing children are
// made; those already there are searched either way.
PresetFolder* PresetFolder::findBelow(const FolderPredicate& predicate, const FolderPredicate& buildsBelow) {
    if (buildsBelow(this)) prepareChildren();
    for (const auto& child : children)
        if (predicate(child.get())) return child.get();
    for (const auto& child : children)
        if (PresetFolder* found = child->findBelow(predicate, buildsBelow)) return found;
    return nullptr;
}

// The lookups build no more than they need: only virtual folders build their children on first use and
// no file folder lies below one, and a path lies below no folder but those whose paths begin it.
PresetFolder* PresetFolder::findFolderByName(const char* wanted, bool fileFoldersOnly) {
    if (wanted == nullptr) return nullptr;
    const std::string_view text(wanted);
    return findBelow(
        [&](const PresetFolder* folder) {
            return (!fileFoldersOnly || dynamic_cast<const PresetFileFolder*>(folder) != nullptr) &&
                   folder->name == text;
        },
        [fileFoldersOnly](const PresetFolder*) { return !fileFoldersOnly; });
}

PresetFolder* PresetFolder::findFolderByPath(const std::string& wanted, bool fileFoldersOnly) {
    return findBelow(
        [&](const PresetFolder* folder) {
            return (!fileFoldersOnly || dynamic_cast<const PresetFileFolder*>(folder) != nullptr) &&
                   folder->path == wanted;
        },
        [&](const PresetFolder* folder) {
            // Build only below folders whose path begins the wanted one at a component boundary.
            // For "\Banks\Bass", the folder "\Banks" passes because a separator follows at index
            // 6, while "\Ban" fails on the "k" at index 4. The root's path ends with the separator
            // and so passes by the other test. The size comparison keeps the index within the
            // string.
            return !fileFoldersOnly && wanted.size() > folder->path.size() &&
                   wanted.starts_with(folder->path) &&
                   (folder->path.ends_with(kSeparator) || wanted[folder->path.size()] == kSeparator);
        });
}

// Compares the paths as written, without asking the disk: a trailing separator or a symbolic link
// makes two spellings of one directory differ.
PresetFolder* PresetFolder::findFileFolderByDirectory(const std::filesystem::path& directory) {
    return findBelow(
        [&](const PresetFolder* folder) {
            const auto* fileFolder = dynamic_cast<const PresetFileFolder*>(folder);
            return fileFolder != nullptr && fileFolder->getDirectory() == directory;
        },
        [](const PresetFolder*) { return false; });
}

// Rows below this folder, itself not counted, as if it were expanded. Two children, one of them
// open with three closed folders inside, give 2 + 3 = 5.
int PresetFolder::countVisibleDescendants(bool all) {
    prepareChildren();
    int count = 0;
    for (const auto& child : children)
        count += 1 + (all || child->expanded ? child->countVisibleDescendants(all) : 0);
    return count;
}

// Not derived from getPresets(): a folder that lists presets has to override both, or its count
// stays 0.
int PresetFolder::getPresetCount() {
    return 0;
}

std::vector<PresetListItem> PresetFolder::getPresets() {
    return {};
}

std::optional<std::vector<PresetListItem>> PresetFolder::getPresetsAmong(const std::vector<int64_t>&) {
    return std::nullopt;
}

std::vector<std::filesystem::path> PresetFolder::getPresetPaths() {
    std::vector<std::filesystem::path> paths;
    for (const PresetListItem& item : getPresets())
        paths.push_back(item.getPath());
    return paths;
}

// Makes the whole preset list just to see whether it is empty, which may be costly for a large
// folder.
bool PresetFolder::hasPresets() {
    return !getPresets().empty();
}

// The level comes from the parent's stored level, so the parent has to be updated first;
// updatePathAndLevel() therefore does a folder before its children.
void PresetFolder::updateOwnPathAndLevel() {
    setPath(buildPath());
    level = parent != nullptr ? parent->level + 1 : 0;
}

void PresetFolder::updatePathAndLevel() {
    updateOwnPathAndLevel();
    for (const auto& child : children)
        child->updatePathAndLevel();
}

// These notices do nothing here and are not passed on to the children, so the sender has to reach
// each folder concerned itself.
void PresetFolder::onDatabaseReady() {}
void PresetFolder::onTagsChanged(int, int) {}
void PresetFolder::onPresetFieldChanged(int) {}
void PresetFolder::onFolderSelected() {}
void PresetFolder::onFoldersChanged() {}
void PresetFolder::onFolderListChanged() {}
void PresetFolder::onPresetRowsChanged() {}
void PresetFolder::onSearchesChanged() {}
void PresetFolder::onSearchItemsChanged() {}

ModulePresetList* PresetFolder::getModulePresetList() {
    return parent != nullptr ? parent->getModulePresetList() : nullptr;
}

PresetFileFolderList* PresetFolder::getFileFolderList() {
    return parent != nullptr ? parent->getFileFolderList() : nullptr;
}

// Looks at the children built so far and builds none. The folder's own presets are not considered
// here; a class that has some adds its own test, as PresetFolderWithCountInName does.
bool PresetFolder::containsPresets() {
    return std::any_of(children.begin(), children.end(),
                       [](const auto& child) { return child->containsPresets(); });
}

void PresetFolder::rename(AM_PresetListOwner*, const std::string&) {}

const std::vector<std::string>& PresetFolder::getMenuActions() {
    static const std::vector<std::string> none;
    return none;
}

bool PresetFolder::performMenuAction(const std::string&, const std::vector<std::string>&) {
    return false;
}

bool PresetFolder::isDirectoryFolder() {
    return false;
}

const std::string& PresetFolder::getArchiveName() {
    return getName();
}

std::optional<int64_t> PresetFolder::getTagID() {
    return std::nullopt;
}

void PresetFolder::updateCount() {
    countStale = false;
}

bool PresetFolder::canDrag(int32_t) {
    return draggable;
}

std::optional<std::string> PresetFolder::getNewValueAction() {
    return std::nullopt;
}

std::vector<std::filesystem::path> PresetFolder::getDroppedPaths() {
    return {};
}

// A backslash inside a name is stored as the database stores it ("/"), so that a folder named "a\b" and
// the folder b inside a keep two tree paths, and the tree path is the database's path of the folder.
std::string PresetFolder::buildPath() {
    // The topmost name is taken unconverted: the root's name is the separator itself, which the
    // conversion would turn into "/".
    if (parent == nullptr) return name;
    std::string built = parent->buildPath();
    // No separator is added after one that is already there: the root "\" and "a" give "\a", and
    // "b" below that gives "\a\b".
    if (!built.empty() && built.back() != kSeparator && !name.empty()) built += kSeparator;
    return built + AM_Presets::databaseComponentOf(name);
}

const std::string& PresetFolder::getBaseDisplayName() {
    return getName();
}

void PresetFolder::setPath(const std::string& treePath) {
    path = treePath;
}

// Visits a folder before its children, and siblings from last to first. The children are read
// after the call, so the function may change those of the folder it is given, but it must not
// destroy that folder or any still waiting in `pending`.
void PresetFolder::forEachFolder(const std::function<void(PresetFolder*)>& function) {
    std::vector<PresetFolder*> pending{this};
    while (!pending.empty()) {
        PresetFolder* folder = pending.back();
        pending.pop_back();
        function(folder);
        for (const auto& child : folder->children)
            pending.push_back(child.get());
    }
}

// Takes ownership and gives back a pointer that stays valid while the vector grows or is sorted,
// until the child is removed. A null child is ignored.
PresetFolder* PresetFolder::adoptChild(std::unique_ptr<PresetFolder> child) {
    if (child == nullptr) return nullptr;
    child->setParent(this);
    children.push_back(std::move(child));
    return children.back().get();
}

void PresetFolder::removeChildren() {
    if (children.empty()) return;
    // The list has to let go of the folders while they still exist, so this comes before the
    // clear.
    if (ModulePresetList* list = getModulePresetList()) list->releaseFoldersBelow(*this);
    children.clear();
}

void PresetFolder::removeChild(const PresetFolder* child) {
    const std::size_t index = indexOf(child);
    if (index >= children.size()) return;
    // The release covers everything below this folder, the remaining siblings included, not just
    // the child about to go.
    if (ModulePresetList* list = getModulePresetList()) list->releaseFoldersBelow(*this);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
}

// Orders by the stored name, not the displayed one, so a count in the display name does not affect
// the order. Deeper levels are left alone.
void PresetFolder::sortChildren() {
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return naturalLess(a->name, b->name); });
}

// A folder contains itself; null is contained in none.
bool PresetFolder::contains(const PresetFolder* folder) const {
    for (; folder != nullptr; folder = folder->parent)
        if (folder == this) return true;
    return false;
}

// The comparison is exact, so "Lead.FXP" is not taken as a preset. Nor is a file called just
// ".fxp", since a name that only starts with a dot has no extension.
bool PresetFolder::isPresetFileExtension(const std::filesystem::path& file) {
    static constexpr std::string_view kExtensions[] = {".h2p",  ".aupreset", ".fxp", ".vstpreset",
                                                       ".nksf", ".nksfx",    ".tfx"};
    const std::string extension = file.extension().native();
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

bool PresetFolder::isH2pExtension(const std::filesystem::path& file) {
    return hasExtension(file, ".h2p");
}

bool PresetFolder::isTuningExtension(const std::filesystem::path& file) {
    return hasExtension(file, ".tun");
}

// The root's name and path are one backslash (built with assign: GCC 12 warns falsely about copying the
// one-character literal).
PresetRootFolder::PresetRootFolder(ModulePresetList* owningList, PresetFileFolderList* fileFolders)
    : PresetFolder(std::string(1, kSeparator)), list(owningList), fileFolderList(fileFolders) {
    // Lets next() enter the tree from the root. The path is set directly because no parent is ever
    // assigned here that would have it worked out.
    expanded = true;
    path.assign(1, kSeparator);
}

std::string PresetFolderWithCountInName::getDisplayName() {
    // An empty cache means the text was not made yet: once made it holds at least the count in
    // brackets.
    if (displayCache.empty()) updateDisplayName();
    return displayCache;
}

bool PresetFolderWithCountInName::containsPresets() {
    // Uses the count of the last updateCount(), not a fresh one.
    return count != 0 || PresetFolder::containsPresets();
}

void PresetFolderWithCountInName::updateCount() {
    // The mark and the count have to be set before the text is made, which reads both.
    countStale = false;
    count = getPresetCount();
    updateDisplayName();
}

// "Bass" with 12 presets becomes "Bass (12)", or "Bass (*)" while the count is out of date.
void PresetFolderWithCountInName::updateDisplayName() {
    displayCache = getBaseDisplayName();
    displayCache += countStale ? std::string(" (*)") : " (" + std::to_string(count) + ")";
}

PresetVirtualFolder::PresetVirtualFolder(std::string folderName, std::optional<std::string> icon)
    : PresetFolder(std::move(folderName)), iconName(std::move(icon)) {}

AM_Graphic* PresetVirtualFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    if (!wantIcon || !iconName) return nullptr;
    return owner.getGraphic(iconName->c_str());
}

// Gives nothing for a drag that comes from elsewhere or from another list's folders. Otherwise it
// takes the presets of the dragged folder and of its direct children, no deeper; a preset listed
// by both appears twice.
std::vector<std::filesystem::path> collectDraggedFolderPresetPaths(AM_DragDrop::Session& session,
                                                                   const ModulePresetList* list) {
    std::vector<std::filesystem::path> paths;
    auto* source = dynamic_cast<AM_PresetFolderDragSource*>(session.getCore().getClipboard().initiator);
    if (source == nullptr || source->getDraggedFolderList() != list) return paths;
    PresetFolder* dragged = source->getDraggedFolder();
    if (dragged == nullptr) return paths;
    appendPresetPaths(*dragged, paths);
    for (PresetFolder* child : dragged->getChildren())
        appendPresetPaths(*child, paths);
    return paths;
}

// Fields are numbered from 1: 1 gives "Author" and 7 "Bank", while 0 and 8 give an empty string.
// The upper limit has to follow the length of the table.
std::string presetFieldName(int field) {
    static constexpr const char* kNames[] = {"Author", "Description", "Usage", "Name", "Path", "Tag", "Bank"};
    if (field < 1 || field > 7) return {};
    return kNames[field - 1];
}
