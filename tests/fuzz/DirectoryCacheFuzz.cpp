#include <cstdint>
#include <string>

#include <sqlite3.h>

#include "presets/db/AM_FolderCacheNode.h"

// The directory cache as a hostile database file may hold it: any sequence of levels (each byte one row,
// read as a signed level) restores into a tree with one node per row above level 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto connection = AM_Sqlite::openDatabase(":memory:");
    AM_Sqlite::execute(connection,
                       "CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath "
                       "TEXT NOT NULL);");
    AM_Sqlite::Statement insert(connection, "INSERT INTO dirCache VALUES(?, 'f', 'd');");
    std::size_t expected = 1;
    for (std::size_t i = 0; i < size; ++i) {
        const auto level = static_cast<std::int8_t>(data[i]);
        insert.bindInt64(1, level);
        insert.step();
        sqlite3_reset(insert.handle());
        if (level > 0) ++expected;
    }
    AM_Presets::FolderCacheNode root;
    if (!root.restoreDirectoryCache(connection, false)) __builtin_trap();
    if (root.countNodes() != expected) __builtin_trap();
    return 0;
}
