#include "presets/db/AM_FolderCacheNode.h"

#include <chrono>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace AM_Presets {
namespace {

constexpr const char* kRootPath = "\\";

// A generation this version raises at every save of the tree, in a table of its own (earlier versions
// know no more tables than theirs and leave it alone), and the last row's number, which a save of an
// earlier version moves as well when it changes the count of folders (the table is emptied and filled
// anew). Both are read from the tables' b-trees' edges: no row of the tree is read.
constexpr const char* kCreateStamp = "CREATE TABLE IF NOT EXISTS main.dirCacheStamp(generation INTEGER NOT "
                                     "NULL);INSERT INTO main.dirCacheStamp(generation) VALUES(0);";
constexpr const char* kReadStamp = "SELECT (SELECT generation FROM main.dirCacheStamp), (SELECT max(rowid) "
                                   "FROM main.dirCache);";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool tableExists(const AM_Sqlite::Connection& connection, const char* name) {
    AM_Sqlite::Statement query(
        connection, "SELECT 1 FROM main.sqlite_master WHERE type='table' AND name=? COLLATE NOCASE;");
    query.bindText(1, name);
    return query.step() == SQLITE_ROW;
}

// The finaliser of SplitMix64: every input bit moves every output bit.
std::uint64_t mixBits(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

} // namespace

void FolderCacheNode::addPresetFile(std::string_view name, std::int64_t type, std::uint64_t byteSize,
                                    std::int64_t modifiedSeconds, std::int64_t modifiedNanoseconds) {
    std::uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a over the name
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    hash = mixBits(hash ^ static_cast<std::uint64_t>(type));
    hash = mixBits(hash + byteSize);
    hash = mixBits(hash + static_cast<std::uint64_t>(modifiedSeconds));
    hash = mixBits(hash + static_cast<std::uint64_t>(modifiedNanoseconds));
    // A sum: the same files give the same digest in whatever order the folder lists them.
    presetDigest += hash;
    ++presetFiles;
}

FolderCacheNode::FolderCacheNode()
    : fileSystemPath(kRootPath), databasePath(kRootPath), canonicalPath(kRootPath) {}

FolderCacheNode::FolderCacheNode(std::filesystem::path fileSystemPath, std::string databasePath,
                                 std::filesystem::path canonicalPath)
    : fileSystemPath(std::move(fileSystemPath)), databasePath(std::move(databasePath)),
      canonicalPath(std::move(canonicalPath)) {}

bool FolderCacheNode::saveDirectoryCache(const AM_Sqlite::Connection& connection, bool profile) const {
    const auto start = std::chrono::steady_clock::now();
    // Most scans find the tree as it was saved: looked at before the write lock is taken, so that they
    // begin no write at all, and again under it.
    if (isSavedAsItIs(connection)) return false;
    AM_Sqlite::Transaction transaction(connection, AM_Sqlite::Transaction::Kind::immediate);
    if (isSavedAsItIs(connection)) return false;
    if (tableExists(connection, "dirCache"))
        AM_Sqlite::execute(connection, "DELETE FROM dirCache;");
    else
        AM_Sqlite::execute(connection, "CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT "
                                       "NULL,dbPath TEXT NOT NULL);");
    stampChange(connection);
    AM_Sqlite::Statement insert(connection,
                                "INSERT INTO main.dirCache (level, fsPath, dbPath) VALUES(?, ?, ?);");
    insertDirectoryCacheRows(insert, 0);
    if (profile) AM_STD::debugPrintf("%s in %.4f sec.\n", "update directory cache", secondsSince(start));
    transaction.commit();
    return true;
}

std::optional<FolderCacheStamp> FolderCacheNode::readStamp(const AM_Sqlite::Connection& connection) {
    if (!tableExists(connection, "dirCacheStamp") || !tableExists(connection, "dirCache"))
        return std::nullopt;
    try {
        AM_Sqlite::Statement row(connection, kReadStamp);
        if (row.step() != SQLITE_ROW || row.columnIsNull(0)) return std::nullopt;
        return FolderCacheStamp{row.columnInt64(0), row.columnInt64(1)};
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return std::nullopt;
    }
}

void FolderCacheNode::keepStamp(const AM_Sqlite::Connection& connection) {
    if (!tableExists(connection, "dirCacheStamp")) AM_Sqlite::execute(connection, kCreateStamp);
}

void FolderCacheNode::stampChange(const AM_Sqlite::Connection& connection) {
    keepStamp(connection);
    AM_Sqlite::execute(connection, "UPDATE main.dirCacheStamp SET generation = generation + 1;");
}

void FolderCacheNode::insertDirectoryCacheRows(AM_Sqlite::Statement& insert, std::int64_t level) const {
    insert.bindInt64(1, level);
    insert.bindPath(2, fileSystemPath);
    insert.bindPath(3, databasePath);
    insert.step();
    sqlite3_reset(insert.handle());
    sqlite3_clear_bindings(insert.handle());
    for (const FolderCacheNode& child : children)
        child.insertDirectoryCacheRows(insert, level + 1);
}

bool FolderCacheNode::isSavedAsItIs(const AM_Sqlite::Connection& connection) const {
    if (!tableExists(connection, "dirCache")) return false;
    AM_Sqlite::Statement rows(connection, "SELECT level, fsPath, dbPath FROM main.dirCache");
    return matchesDirectoryCacheRows(rows, 0) && rows.step() != SQLITE_ROW;
}

bool FolderCacheNode::matchesDirectoryCacheRows(AM_Sqlite::Statement& rows, std::int64_t level) const {
    if (rows.step() != SQLITE_ROW || rows.columnInt64(0) != level ||
        rows.columnText(1) != fileSystemPath.string() || rows.columnText(2) != databasePath)
        return false;
    for (const FolderCacheNode& child : children)
        if (!child.matchesDirectoryCacheRows(rows, level + 1)) return false;
    return true;
}

bool FolderCacheNode::restoreDirectoryCache(const AM_Sqlite::Connection& connection, bool profile) {
    const auto start = std::chrono::steady_clock::now();
    children.clear();
    try {
        std::vector<FolderCacheNode*> parents;
        FolderCacheNode* parent = this;
        std::int64_t parentLevel = 0; // the current parent's children stand at parentLevel + 1
        AM_Sqlite::Statement rows(connection, "SELECT level, fsPath, dbPath FROM main.dirCache");
        while (rows.step() == SQLITE_ROW) {
            const std::int64_t level = rows.columnInt64(0);
            if (level <= 0) continue;
            // One step down whatever the level: a row never skips a level in a table this code wrote.
            if (level > parentLevel + 1 && !parent->children.empty()) {
                parents.push_back(parent);
                parent = &parent->children.back();
                ++parentLevel;
            }
            while (level < parentLevel + 1 && !parents.empty()) {
                parent = parents.back();
                parents.pop_back();
                --parentLevel;
            }
            // Pointers into a parent's children stay valid: only the current parent grows, and the
            // parents on the stack are not appended to until it is popped back to them.
            parent->children.emplace_back(rows.columnText(1), rows.columnText(2), std::filesystem::path());
        }
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
    if (profile) AM_STD::debugPrintf("%s in %.4f sec.\n", "restore directory cache", secondsSince(start));
    return true;
}

bool FolderCacheNode::containsFileSystemPath(const std::filesystem::path& path) const {
    if (fileSystemPath == path) return true;
    for (const FolderCacheNode& child : children)
        if (child.containsFileSystemPath(path)) return true;
    return false;
}

const FolderCacheNode* FolderCacheNode::findChild(const std::string& name) const {
    for (const FolderCacheNode& child : children) {
        const std::string& path = child.databasePath;
        const std::size_t separator = path.find_last_of('\\');
        const std::string last = separator == std::string::npos ? path : path.substr(separator + 1);
        if (last == name) return &child;
    }
    return nullptr;
}

std::size_t FolderCacheNode::countNodes() const {
    std::size_t count = 1;
    for (const FolderCacheNode& child : children)
        count += child.countNodes();
    return count;
}

} // namespace AM_Presets
