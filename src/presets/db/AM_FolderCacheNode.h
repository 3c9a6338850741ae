#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {

// What says whether the table "main.dirCache" changed since it was read (FolderCacheNode::readStamp).
struct FolderCacheStamp {
    std::int64_t generation = 0;
    std::int64_t lastRow = 0;
    bool operator==(const FolderCacheStamp&) const = default;
};

// One folder of the preset folder tree as the database object keeps it in memory and in the table
// "main.dirCache" (one row per node in pre-order: level, fsPath, dbPath). Plain data: a tree is built by
// one thread and then published whole, never changed while others read it.
struct FolderCacheNode {
    // The root of a tree: a single backslash as each path.
    FolderCacheNode();
    FolderCacheNode(std::filesystem::path fileSystemPath, std::string databasePath,
                    std::filesystem::path canonicalPath);

    std::filesystem::path fileSystemPath;
    std::string databasePath;
    // Set only by the walk (empty in nodes read from the table).
    std::filesystem::path canonicalPath;
    std::vector<FolderCacheNode> children;
    // The walk's count and digest of the preset files right in this folder (their names, types, sizes and
    // modification times, in any order); 0 in nodes read from the table.
    std::int64_t presetFiles = 0;
    std::uint64_t presetDigest = 0;

    // Counts one preset file of this folder into presetFiles and presetDigest. [worker thread]
    void addPresetFile(std::string_view name, std::int64_t type, std::uint64_t byteSize,
                       std::int64_t modifiedSeconds, std::int64_t modifiedNanoseconds);

    // On a root: replaces the table's rows with this tree, in one transaction; creates the table when
    // missing. A table that already holds exactly these rows is left as it is (nothing written): false.
    // Throws the SQLite exception of a failure (the transaction is then rolled back).
    // [one thread] The one that owns `connection` for writing.
    bool saveDirectoryCache(const AM_Sqlite::Connection& connection, bool profile) const;

    // On a root: replaces the children with the tree of the table's rows, read in table order. Rows
    // deeper than the current depth go one level down whatever their level; shallower rows climb back.
    // False, with the log line "sqlite error:%s\n", when SQLite fails. [any thread]
    bool restoreDirectoryCache(const AM_Sqlite::Connection& connection, bool profile);

    // The stamp of the table: the generation every save raises, with the last row's number, so that a
    // reader sees whether the tree changed without reading it (a removal, or a save of an earlier version
    // that changes the count of folders, moves the number; an earlier version's save of as many folders
    // renamed goes unseen until the next save of this version). Nothing where the file keeps no
    // generation (keepStamp). [any thread]
    static std::optional<FolderCacheStamp> readStamp(const AM_Sqlite::Connection& connection);
    // Creates the generation when missing; throws the SQLite exception. [one thread] The one that owns
    // `connection` for writing.
    static void keepStamp(const AM_Sqlite::Connection& connection);
    // Raises the generation (made when missing) with a change of the table's rows, inside the caller's
    // transaction; throws the SQLite exception. [one thread] The one that owns `connection` for writing.
    static void stampChange(const AM_Sqlite::Connection& connection);

    // This node or a descendant has the file-system path `path`.
    bool containsFileSystemPath(const std::filesystem::path& path) const;
    // The child whose database path's last component is `name`, or null.
    const FolderCacheNode* findChild(const std::string& name) const;
    // The number of nodes in this subtree, this one included.
    std::size_t countNodes() const;

private:
    void insertDirectoryCacheRows(AM_Sqlite::Statement& insert, std::int64_t level) const;
    // The table holds exactly this tree's rows.
    bool isSavedAsItIs(const AM_Sqlite::Connection& connection) const;
    // The next rows of `rows` are this subtree's in pre-order.
    bool matchesDirectoryCacheRows(AM_Sqlite::Statement& rows, std::int64_t level) const;
};

} // namespace AM_Presets
