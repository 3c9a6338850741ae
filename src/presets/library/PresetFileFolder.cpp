/*
 * Builds the part of the preset tree that stands for directories on disk, and counts, lists and
 * sorts the presets in it. One kind of folder reads its directory at each request; the other asks
 * the preset database by tree path and takes its sub-folders from a directory walk or from cached
 * nodes. Both share one walk, which compares file identities up the parent chain so that a link
 * cannot make the tree endless. Renaming and deleting are handed to the list that holds the tree,
 * whose kind also selects the file filter. A database folder lists nothing until setPath has given
 * it a path.
 */
#include "presets/library/PresetFileFolder.h"

#include <algorithm>
#include <system_error>

#include "AM_Files/fs/AM_NaturalOrder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_PresetTexts.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetDatabaseView.h"

namespace {

constexpr int32_t kFileFolderOperations = 54;
// An exclusive bound: canCreateSubFolder tests level < 6, so a folder at level 5 can still take a
// sub-folder and one at level 6 cannot.
constexpr int kDeepestParentLevel = 6;
constexpr char kFileFolderIcon[] = "BrowserIcon-FileFolder";
constexpr char kMidiPrograms[] = "MIDI Programs";

// "/a/Bass/" becomes "/a/Bass". With the slash left on, filename() would be empty, and
// buildFromFolderCache takes the child's name from it. The size test keeps "/" itself whole.
std::filesystem::path withoutTrailingSlash(const std::filesystem::path& directory) {
    const std::string& text = directory.native();
    if (text.size() > 1 && text.back() == '/') return std::filesystem::path(text.substr(0, text.size() - 1));
    return directory;
}

// Sorts `values` in natural order of their names (`nameOf`), each name folded once rather than at every
// comparison; names equal in natural order by their bytes, then by `tieLess`.
template <typename Value, typename Name, typename Tie>
void sortNaturally(std::vector<Value>& values, Name nameOf, Tie tieLess) {
    // The index leads back from a key to its value, so the sort moves these small records and the
    // values stay where they are until the order is known.
    struct Keyed {
        std::u32string key;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        keyed.push_back({naturalOrderKey(nameOf(values[i])), i});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        // The byte comparison only decides when the keys compare equal. Should "Pad" and "pad" do
        // so, "Pad" goes first, because 'P' (0x50) is below 'p' (0x70).
        if (const int natural = compareNaturalKeys(a.key, b.key); natural != 0) return natural < 0;
        const std::string& nameA = nameOf(values[a.index]);
        const std::string& nameB = nameOf(values[b.index]);
        if (nameA != nameB) return nameA < nameB;
        return tieLess(values[a.index], values[b.index]);
    });
    // The values are moved out only now: the comparison above reads their names through the index,
    // and a moved-from value could have lost its name.
    std::vector<Value> sorted;
    sorted.reserve(values.size());
    for (const Keyed& each : keyed)
        sorted.push_back(std::move(values[each.index]));
    values = std::move(sorted);
}

} // namespace

PresetFileFolder::PresetFileFolder(std::string folderName, const std::filesystem::path& folderDirectory)
    : PresetFolder(std::move(folderName)), directory(withoutTrailingSlash(folderDirectory)) {}

// Adds the folder to the tree only; nothing is created on disk here. The pointer stays good after
// the sort, since the children are held by unique_ptr and sorting moves the holders, not the
// folders.
PresetFolder* PresetFileFolder::addChildFolder(const std::string& childName) {
    PresetFolder* child = adoptChild(createChildFolder(childName, directory / childName));
    sortChildren();
    return child;
}

// Anything found at the path counts as existing, a plain file too, and then create_directories is
// not called.
void PresetFileFolder::ensureDirectory() {
    if (exists()) return;
    std::filesystem::create_directories(directory);
}

int32_t PresetFileFolder::getAllowedOperations(int32_t) {
    return kFileFolderOperations;
}

AM_Graphic* PresetFileFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    return wantIcon ? owner.getGraphic(kFileFolderIcon) : nullptr;
}

bool PresetFileFolder::canRename() {
    // The parent test refuses the folders directly below the level 0 folder, which are the domain
    // folders. The name test holds at any depth, not just for one particular folder.
    return exists() && parent != nullptr && ancestorAtLevel(0) != parent && name != kMidiPrograms;
}

bool PresetFileFolder::canDelete() {
    return exists() && level > 1;
}

bool PresetFileFolder::canRunDeleteAction() {
    return exists() && level > 1;
}

bool PresetFileFolder::canCreateSubFolder() {
    return exists() && level < kDeepestParentLevel;
}

void PresetFileFolder::rename(AM_PresetListOwner*, const std::string& newName) {
    if (PresetFileFolderList* list = getFileFolderList()) list->renameFileFolder(*this, newName);
}

bool PresetFileFolder::performMenuAction(const std::string& action, const std::vector<std::string>&) {
    PresetFileFolderList* list = getFileFolderList();
    // The label is compared first, so the list is asked to delete only for exactly that action.
    // Without a list the answer is false and nothing is touched.
    return action == getDeleteLabel() && list != nullptr && list->deleteFileFolder(*this);
}

bool PresetFileFolder::exists() const {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(directory, error);
    // status() follows links, so a link to a missing target gives not_found. The type none means
    // the query itself failed, which is treated as nothing being there.
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

// Compares with the identity each folder stored when it last listed its sub-directories, so a walk
// has to list a parent before its children. Folders on the way up that are not file folders are
// passed over.
bool PresetFileFolder::isOnWalkPath(const platform::FileIdentity& candidate) const {
    for (const PresetFolder* folder = this; folder != nullptr; folder = folder->getParent())
        if (const auto* fileFolder = dynamic_cast<const PresetFileFolder*>(folder))
            if (fileFolder->identity.sameFileAs(candidate)) return true;
    return false;
}

std::vector<std::filesystem::path> PresetFileFolder::listSubDirectories() {
    std::vector<std::filesystem::path> found;
    // Stored before the first entry is looked at, so that a link to this very directory is
    // recognised as well.
    identity = platform::identifyFile(directory);
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    // A failed increment ends the loop and leaves `error` set for the warning below; the entries
    // found so far are still returned. A failure on a single entry goes to `entryError` and merely
    // skips that entry.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code entryError;
        if (!entries->is_directory(entryError)) continue;
        const std::filesystem::path& entry = entries->path();
        // is_directory() follows links, hence this test. With "User/Bass/loop" linking to "User",
        // listing "Bass" finds the identity "User" stored and drops the entry. A link to a
        // directory outside the parent chain is kept and walked like a real one.
        if (isOnWalkPath(platform::identifyFile(entry))) {
            AM_STD::debugPrintf("Skipping directory %s: it leads back to a folder above it\n", entry.c_str());
            continue;
        }
        found.push_back(entry);
    }
    if (error)
        AM_STD::debugPrintf("Warning: Can't access directory: %s error: %s\n", directory.c_str(),
                            error.message().c_str());
    return found;
}

bool PresetFileFolder::passesFilter(const std::filesystem::path& file) {
    const PresetFileFolderList* list = getFileFolderList();
    // A folder without a list filters as one of a plugin list does.
    switch (list != nullptr ? list->getKind() : PresetListKind::plugin) {
    case PresetListKind::module:
        return isH2pExtension(file);
    case PresetListKind::tuning:
        return isTuningExtension(file);
    default:
        return isPresetFileExtension(file);
    }
}

bool PresetFileFolder::checkDirectory() {
    PresetFileFolderList* list = getFileFolderList();
    // Without a list the disk is asked directly, and nobody is told when the directory is missing.
    return list != nullptr ? list->checkFileExists(directory, true) : exists();
}

// ---- File-system folders

namespace {

// Calls `take` with each regular file of `directory` that `accept` passes, in iteration order, until it
// answers false. An unreadable directory or entry ends the walk quietly: a count or listing then holds
// what was read.
template <typename Accept, typename Take>
void forEachPresetFile(const std::filesystem::path& directory, Accept accept, Take take) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code entryError;
        if (!entries->is_regular_file(entryError) || !accept(entries->path())) continue;
        // `take` gets a reference into the iterator's current entry, which the next increment
        // replaces; a caller that keeps the path has to copy it.
        if (!take(entries->path())) return;
    }
}

} // namespace

// Unlike getPresets and hasPresets this does not go through checkDirectory, so a missing directory
// counts as 0 without a message to the user.
int PresetFSFolder::getPresetCount() {
    int count = 0;
    forEachPresetFile(
        directory, [this](const auto& file) { return passesFilter(file); },
        [&count](const auto&) {
            ++count;
            return true;
        });
    return count;
}

std::vector<PresetListItem> PresetFSFolder::getPresets() {
    std::vector<PresetListItem> items;
    if (!checkDirectory()) return items;
    forEachPresetFile(
        directory, [this](const auto& file) { return passesFilter(file); },
        [&](const std::filesystem::path& file) {
            // The number is the position in iteration order, given before the sort. If "b" is read
            // first and "a" second, the sorted list holds "a" with 1 and "b" with 0.
            items.emplace_back(static_cast<std::int64_t>(items.size()), file, path, this);
            return true;
        });
    sortNaturally(
        items, [](const PresetListItem& item) -> const std::string& { return item.getListName(); },
        [](const PresetListItem&, const PresetListItem&) { return false; });
    return items;
}

bool PresetFSFolder::hasPresets() {
    if (!checkDirectory()) return false;
    bool found = false;
    forEachPresetFile(
        directory, [this](const auto& file) { return passesFilter(file); },
        [&found](const auto&) {
            found = true;
            // Ends the walk at the first match, so a large directory is not read to its end.
            return false;
        });
    return found;
}

void PresetFSFolder::updatePathAndLevel() {
    // The children are read again from the disk under the new path; updating the old ones first would
    // read each of their subtrees once more, only to throw them away (twice per level of the tree).
    updateOwnPathAndLevel();
    // Comes after the folder's own update, because the new children are attached below the path
    // and level set there.
    rescanChildren();
}

void PresetFSFolder::rescanChildren() {
    removeChildren();
    for (const std::filesystem::path& entry : listSubDirectories())
        adoptChild(std::make_unique<PresetFSFolder>(entry.filename().string(), entry));
    sortChildren();
}

std::unique_ptr<PresetFileFolder>
PresetFSFolder::createChildFolder(const std::string& childName, const std::filesystem::path& childDirectory) {
    return std::make_unique<PresetFSFolder>(childName, childDirectory);
}

// ---- Database folders

int PresetDBFolder::getPresetCount() {
    PresetFileFolderList* list = getFileFolderList();
    // An empty condition means setPath has not run yet. That, an unusable database and a failed
    // query all give 0, so 0 does not prove that the folder is empty.
    if (list == nullptr || !list->isDatabaseUsable() || pathCondition.empty()) return 0;
    try {
        const std::string sql =
            AM_Presets::buildFolderCountSql(list->showsJunk(), pathCondition, std::nullopt);
        return static_cast<int>(list->databaseView().rows().queryInt64(sql));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return 0;
    }
}

std::vector<PresetListItem> PresetDBFolder::getPresets() {
    PresetFileFolderList* list = getFileFolderList();
    // checkDirectory comes last because it may tell the user about a missing directory; it is not
    // reached when the database could not have answered anyway.
    if (list == nullptr || !list->isDatabaseUsable() || pathCondition.empty() || !checkDirectory()) return {};
    std::vector<AM_Presets::PresetEntry> entries;
    try {
        const std::string sql =
            AM_Presets::buildFolderListSql(list->showsJunk(), pathCondition, std::nullopt, false);
        entries = list->databaseView().rows().queryPresets(sql);
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return {};
    }
    // Every row lies in this folder's directory; the database's own mapping of the tree path back to a
    // directory cannot tell a directory named "a\b" from the directory b inside a. Only a differing
    // directory is copied: a path copy allocates each of its components, for every row.
    for (AM_Presets::PresetEntry& entry : entries)
        if (entry.fsFolder.native() != directory.native()) entry.fsFolder = directory;
    sortNaturally(
        entries, [](const AM_Presets::PresetEntry& entry) -> const std::string& { return entry.name; },
        [](const AM_Presets::PresetEntry& a, const AM_Presets::PresetEntry& b) {
            return a.extension < b.extension;
        });
    return buildPresetListItems(this, std::move(entries));
}

void PresetDBFolder::setPath(const std::string& treePath) {
    PresetFolder::setPath(treePath);
    // Both queries paste this text into their SQL, so quotes must be doubled here: a tree path
    // "Bob's" gives p.path = 'Bob''s'. It is rebuilt with each new path and so cannot go stale
    // after a rename.
    pathCondition = "p.path = '" + escapeSqlQuotes(treePath) + "'";
}

void PresetDBFolder::rescanChildren() {
    removeChildren();
    for (const std::filesystem::path& entry : listSubDirectories())
        adoptChild(std::make_unique<PresetDBFolder>(entry.filename().string(), entry));
    sortChildren();
    // The recursion starts only after the children are adopted, since the loop check climbs
    // through their parents. The cast holds because the loop above adopted nothing but
    // PresetDBFolder objects.
    for (const auto& child : children)
        static_cast<PresetDBFolder*>(child.get())->rescanChildren();
}

std::unique_ptr<PresetFileFolder>
PresetDBFolder::createChildFolder(const std::string& childName, const std::filesystem::path& childDirectory) {
    return std::make_unique<PresetDBFolder>(childName, childDirectory);
}

// Builds depth first: each child has its whole subtree before it is adopted. That order works
// here, unlike in rescanChildren, because no directory is walked and no parent chain is consulted.
// A null node just leaves the folder without children.
void PresetDBFolder::buildFromFolderCache(const AM_Presets::FolderCacheNode* node) {
    removeChildren();
    if (node == nullptr) return;
    children.reserve(node->children.size());
    for (const AM_Presets::FolderCacheNode& childNode : node->children) {
        const std::filesystem::path childDirectory = withoutTrailingSlash(childNode.fileSystemPath);
        auto child = std::make_unique<PresetDBFolder>(childDirectory.filename().string(), childDirectory);
        child->buildFromFolderCache(&childNode);
        adoptChild(std::move(child));
    }
    sortChildren();
}
