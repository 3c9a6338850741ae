// The scan's walk over the root folders: the folder tree it builds, and the preset files it collects for
// the scan to read, all at once or batch by batch, or only those of folders whose files changed.
#include <algorithm>
#include <string_view>
#include <system_error>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileReplacement.h"
#include "platform/posix/FileStatus.h"
#include "presets/db/AM_DatabaseScan.h"
#include "presets/db/AM_SingleFileIndex.h"

namespace AM_Presets {
namespace {

// `path` is one of `roots` or lies below one (canonical paths, compared by whole components).
bool isInsideAny(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::filesystem::path& root) {
        return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
    });
}

// A file name's extension with its dot; empty without one (a name's first character starts none).
std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot);
}

// An extension (with its dot) of the files a walk collects: every preset type's, NKS files' too.
bool isCollectedExtension(std::string_view extension) {
    for (PresetType type = 1; *presetTypeExtension(type) != 0; ++type)
        if (extension == presetTypeExtension(type)) return true;
    return false;
}

// The walked files of `node` give the digest stored for its folder: its rows stand.
bool isStoredAsItIs(const FolderCacheNode& node, const StoredFolderDigests& digests) {
    const auto found = digests.find(node.databasePath);
    return found != digests.end() && found->second.files == node.presetFiles &&
           found->second.digest == node.presetDigest;
}

// The type a walked file `name` of `folder` is indexed as; kNoPreset (logged) for one the scan leaves out.
PresetType indexedType(std::string_view folder, std::string_view name, const platform::FileStatus& status) {
    const auto shown = [&] { return std::string(folder) + '/' + std::string(name); };
    if (!status.exists || status.byteSize == 0) {
        AM_STD::debugPrintf("scanPresetFile: skipping preset file %s with byte size 0.\n", shown().c_str());
        return kNoPreset;
    }
    if (name == "default.h2p") return kNoPreset;
    const PresetType type = presetTypeOfExtension(extensionOf(name));
    if (type == kNoPreset) AM_STD::debugPrintf("skipping scanning file %s\n", shown().c_str());
    return type;
}

// A preset's name: its file's name without the extension.
std::string_view presetNameOf(std::string_view fileName) {
    return fileName.substr(0, fileName.size() - extensionOf(fileName).size());
}

// The record of the preset file `file` (its path's text, its name from `nameStart` on) of `status` and
// `type`, whose row lies in `databaseFolder`.
ScanRecord presetRecord(std::string file, std::size_t nameStart, const std::string& databaseFolder,
                        const platform::FileStatus& status, PresetType type) {
    ScanRecord record;
    record.type = type;
    record.name = presetNameOf(std::string_view(file).substr(nameStart));
    record.file = std::move(file);
    record.databaseFolder = databaseFolder;
    record.lastWrite = status.modifiedSeconds;
    record.byteSize = status.byteSize;
    record.modifiedNanoseconds = status.modifiedNanoseconds;
    return record;
}

// The path's text of the entry `name` of a listed folder.
std::string pathInFolder(const FolderCacheNode& node, std::string_view name) {
    const std::string& folder = node.fileSystemPath.native();
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!folder.ends_with('/')) path += '/';
    path += name;
    return path;
}

} // namespace

std::shared_ptr<FolderCacheNode> DatabaseScan::walkFolders(const std::vector<RootFolder>& walkRoots,
                                                           bool includeFiles,
                                                           std::vector<ScanRecord>& records, bool profile,
                                                           bool& complete, const WalkBatches* batches,
                                                           const StoredFolderDigests* storedDigests) {
    auto tree = std::make_shared<FolderCacheNode>();
    const double start = uses.clock.secondsSinceOrigin();
    complete = true;
    FolderWalk walk{includeFiles, records, {}, {}, batches, false, storedDigests};
    for (const RootFolder& root : walkRoots) {
        std::error_code error;
        const auto canonical = std::filesystem::canonical(root.fileSystemRoot, error);
        if (!error) walk.canonicalRoots.push_back(canonical);
    }
    for (const RootFolder& root : walkRoots) {
        try {
            const RootFolder absolute{root.databaseRoot, std::filesystem::absolute(root.fileSystemRoot)};
            if (std::filesystem::is_directory(absolute.fileSystemRoot))
                scanDirectory(*tree, absolute.fileSystemRoot, absolute.databaseRoot, walk);
            if (profile)
                AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", uses.clock.secondsSinceOrigin(),
                                    "scan directories", uses.clock.secondsSinceOrigin() - start);
        } catch (const std::exception& e) {
            AM_STD::debugPrintf("ERROR: during directory scan '%s' - %s\n", root.fileSystemRoot.c_str(),
                                e.what());
            AM_STD::debugPrint("       preset browser content might not be correct.\n");
            complete = false;
        }
        if (abortRequested.load() || walk.stopped) break;
    }
    return tree;
}

bool DatabaseScan::scanDirectory(FolderCacheNode& parent, const std::filesystem::path& folder,
                                 const std::string& databaseFolder, FolderWalk& walk) const {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error) {
        AM_STD::debugPrintf("ERROR: during directory scan(w) '%s' - %s\n", folder.c_str(),
                            error.message().c_str());
        return false;
    }
    const bool link = std::filesystem::is_symlink(folder, error);
    if (link && (!isInsideAny(canonical, walk.canonicalRoots) || walk.listed.count(canonical.string()) != 0))
        return true;
    return listDirectory(parent, folder, canonical, databaseFolder, walk);
}

bool DatabaseScan::listDirectory(FolderCacheNode& parent, const std::filesystem::path& folder,
                                 const std::filesystem::path& canonical, const std::string& databaseFolder,
                                 FolderWalk& walk) const {
    // Opened once: each file is looked up by its name in it.
    platform::FolderListing listing(folder);
    if (listing.openError() != 0) {
        AM_STD::debugPrintf("ERROR: during directory scan(w) '%s' - %s\n", folder.c_str(),
                            std::generic_category().message(listing.openError()).c_str());
        return false;
    }
    walk.listed.insert(canonical.string());
    parent.children.emplace_back(folder, databaseFolder, canonical);
    FolderCacheNode& node = parent.children.back();
    // Links come after the folder's own subfolders, so that a link to a sibling finds it listed.
    std::vector<std::string> links;
    // With stored digests the files are only counted first: most folders of a start are unchanged.
    const bool counting = walk.storedDigests != nullptr;
    std::vector<ScanRecord>* records = counting ? nullptr : &walk.records;
    for (platform::FolderEntry entry; listing.next(entry);) {
        if (entry.kind == platform::EntryKind::link)
            links.emplace_back(entry.name);
        else if (entry.kind == platform::EntryKind::folder)
            // Not a link: the subfolder lies where its name says, below this folder's canonical path.
            listDirectory(node, folder / entry.name, canonical / entry.name,
                          childDatabasePath(databaseFolder, entry.name), walk);
        else if (entry.kind == platform::EntryKind::file)
            scanFile(node, entry.name, false, listing.descriptor(), records, walk);
        if (abortRequested.load() || walk.stopped) return false;
    }
    for (const std::string& name : links) {
        const platform::FileStatus target = platform::statInFolder(listing.descriptor(), name.c_str());
        if (target.isFolder)
            scanDirectory(node, folder / name, childDatabasePath(databaseFolder, name), walk);
        else if (target.isRegularFile)
            scanFile(node, name.c_str(), true, listing.descriptor(), records, walk);
        if (abortRequested.load() || walk.stopped) return false;
    }
    if (counting && !isStoredAsItIs(node, *walk.storedDigests)) return collectFolderFiles(node, walk);
    return true;
}

bool DatabaseScan::collectFolderFiles(FolderCacheNode& node, FolderWalk& walk) const {
    node.presetFiles = 0;
    node.presetDigest = 0;
    // Gone since: counted without files, as a folder the walk could not list.
    platform::FolderListing listing(node.fileSystemPath);
    for (platform::FolderEntry entry; listing.next(entry);) {
        const bool file = entry.kind == platform::EntryKind::file;
        if (file || (entry.kind == platform::EntryKind::link &&
                     platform::statInFolder(listing.descriptor(), entry.name).isRegularFile))
            scanFile(node, entry.name, !file, listing.descriptor(), &walk.records, walk);
        if (abortRequested.load()) return false;
    }
    return true;
}

void DatabaseScan::scanFile(FolderCacheNode& node, const char* fileName, bool link, int descriptor,
                            std::vector<ScanRecord>* records, FolderWalk& walk) const {
    if (!walk.includeFiles) return;
    const std::string_view name(fileName);
    // A save or install killed half-way leaves its new file under a hidden temporary name: never a preset,
    // and gone once its writer is.
    if (name.starts_with('.') && platform::removeIfStaleTemporary(pathInFolder(node, name))) return;
    if (!isCollectedExtension(extensionOf(name)) || name.starts_with("._")) return;
    // The path's text is built only for a preset: a start walks every file of the library.
    if (link) {
        std::error_code error;
        const auto target = std::filesystem::canonical(pathInFolder(node, name), error);
        if (error || !isInsideAny(target, walk.canonicalRoots)) return;
    }
    const platform::FileStatus status = platform::statInFolder(descriptor, fileName);
    const PresetType type = indexedType(node.fileSystemPath.native(), name, status);
    if (type == kNoPreset) return;
    // Counted before any record is built: a folder that gives its stored digest needs none.
    node.addPresetFile(presetNameOf(name), type, status.byteSize, status.modifiedSeconds,
                       status.modifiedNanoseconds);
    if (records == nullptr) return;
    std::string file = pathInFolder(node, name);
    const std::size_t nameStart = file.size() - name.size();
    records->push_back(presetRecord(std::move(file), nameStart, node.databasePath, status, type));
    if (walk.batches != nullptr && walk.records.size() >= walk.batches->files)
        walk.stopped = !walk.batches->take(walk.records);
}

void collectPresetFile(std::string file, const std::string& databaseFolder,
                       std::vector<ScanRecord>& records) {
    const std::size_t nameStart = file.rfind('/') + 1; // 0 without a folder
    const platform::FileStatus status = platform::statPath(file);
    const std::string_view folder = std::string_view(file).substr(0, nameStart > 0 ? nameStart - 1 : 0);
    const PresetType type = indexedType(folder, std::string_view(file).substr(nameStart), status);
    if (type != kNoPreset)
        records.push_back(presetRecord(std::move(file), nameStart, databaseFolder, status, type));
}

} // namespace AM_Presets
