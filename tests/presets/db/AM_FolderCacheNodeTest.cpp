/*
 * Checks that a folder tree survives being flattened into dirCache, one row for each node in
 * pre-order with its depth as the level, and being built again from those rows. The first two
 * tests use databases in memory: one restores hand-made levels, uneven ones included, and the
 * other saves a tree and reads it back. The last goes through a database on disk, where a cache
 * with a foreign root is emptied at open and then recreated.
 */
#include "presets/db/AM_FolderCacheNode.h"

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"

namespace {

using AM_Presets::FolderCacheNode;

// Fills the table by hand, so that level sequences no real tree would give can be tried. A row is
// named after its position, counting the root as 0: levels {0, 1, 2} give the root, n1 and n2.
AM_Sqlite::Connection tableWithLevels(const std::vector<int>& levels, const std::string& rootPath = "\\") {
    auto connection = AM_Sqlite::openDatabase(":memory:");
    AM_Sqlite::execute(connection,
                       "CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath "
                       "TEXT NOT NULL);");
    int row = 0;
    for (const int level : levels) {
        char name[32];
        std::snprintf(name, sizeof name, "n%d", row);
        AM_Sqlite::Statement insert(connection, "INSERT INTO dirCache VALUES(?, ?, ?);");
        insert.bindInt64(1, level);
        insert.bindText(2, level == 0 ? rootPath : name);
        insert.bindText(3, level == 0 ? rootPath : name);
        insert.step();
        ++row;
    }
    return connection;
}

// The tree as text: each node's name followed by its children in brackets.
std::string shape(const FolderCacheNode& node) {
    std::string text = node.fileSystemPath.string();
    if (node.children.empty()) return text;
    text += "[";
    for (const auto& child : node.children)
        text += shape(child) + (&child != &node.children.back() ? " " : "");
    return text + "]";
}

TEST(AM_FolderCacheNode, RowsInPreOrderRestoreTheTree) {
    struct Case {
        std::vector<int> levels;
        const char* tree;
    };
    // In the first case n2 and n3 follow n1 one level deeper and become its children; the next
    // level 1 goes back to the root, and n5 then hangs under n4.
    const Case cases[] = {
        {{0, 1, 2, 2, 1, 2}, "\\[n1[n2 n3] n4[n5]]"},
        {{0}, "\\"},
        {{0, 1, 1, 1}, "\\[n1 n2 n3]"},
        {{0, 1, 2, 3, 1}, "\\[n1[n2[n3]] n4]"},
        {{0, 1, 3, 1}, "\\[n1[n2] n3]"}, // a skipped level goes one step down only
        {{0, 2, 1}, "\\[n1 n2]"},        // a row deeper than anything above it hangs at the top
    };
    for (const Case& c : cases) {
        FolderCacheNode root;
        ASSERT_TRUE(root.restoreDirectoryCache(tableWithLevels(c.levels), false));
        EXPECT_EQ(shape(root), c.tree);
    }
}

TEST(AM_FolderCacheNode, ASavedTreeReadsBackAndItsFirstRowIsTheRoot) {
    auto connection = AM_Sqlite::openDatabase(":memory:");
    FolderCacheNode root;
    root.children.emplace_back("/p/A", "User\\A", "/p/A");
    root.children.back().children.emplace_back("/p/A/B", "User\\A\\B", "/p/A/B");
    root.children.emplace_back("/p/C", "User\\C", "/p/C");
    EXPECT_TRUE(root.saveDirectoryCache(connection, false));
    EXPECT_FALSE(root.saveDirectoryCache(connection, false)) << "the same tree again writes nothing";
    AM_Sqlite::Statement first(connection,
                               "SELECT level, fsPath, dbPath, (SELECT count(*) FROM dirCache) FROM dirCache");
    // 100 is SQLITE_ROW: there is a first row to read.
    ASSERT_EQ(first.step(), 100);
    EXPECT_EQ(first.columnInt64(0), 0);
    EXPECT_EQ(first.columnText(1), "\\");
    EXPECT_EQ(first.columnText(2), "\\");
    // The root, A, B and C.
    EXPECT_EQ(first.columnInt64(3), 4) << "a second save replaces the rows";
    FolderCacheNode restored;
    ASSERT_TRUE(restored.restoreDirectoryCache(connection, false));
    EXPECT_EQ(shape(restored), "\\[/p/A[/p/A/B] /p/C]");
    // The table has no column for the canonical path, so it does not come back.
    EXPECT_TRUE(restored.children[0].canonicalPath.empty());
    ASSERT_NE(restored.findChild("C"), nullptr);
    EXPECT_EQ(restored.findChild("C")->fileSystemPath, "/p/C");
    // Looks among the direct children by a single folder name and does not descend a path.
    EXPECT_EQ(restored.findChild("A\\B"), nullptr);
}

TEST(AM_FolderCacheNode, ATableWrittenByAnIncompatibleVersionIsEmptiedAtOpen) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'Bee'\n");
    {
        // The scope ends the first database before its file is altered from outside.
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    // The stored root no longer reads "\", the path a saved tree starts with.
    rig.sqlite("UPDATE dirCache SET fsPath='C:\\' WHERE level=0;");
    auto second = rig.make();
    AM_Presets::OpenOptions options;
    // With no scan at startup nothing fills the table again, so the emptied state can be seen.
    options.scanOnStartup = false;
    ASSERT_TRUE(rig.open(*second, options));
    EXPECT_FALSE(second->getImpl().publishedFolders());
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM dirCache;"), "0\n");
    EXPECT_TRUE(second->getImpl().recreateFolderCache());
    // The only preset lies directly in the user folder, so the tree is the root and "User", the
    // two nodes counted below.
    EXPECT_EQ(rig.sqlite("SELECT level, dbPath FROM dirCache;"), "0|\\\n1|User\n");
    ASSERT_TRUE(second->getImpl().publishedFolders());
    EXPECT_EQ(second->getImpl().publishedFolders()->countNodes(), 2u);
}

} // namespace
