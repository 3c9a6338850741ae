/*
 * Checks the string mapping between file-system folders and the backslash-separated paths the
 * database stores. Joining comes first, then folder to database path, then both directions on
 * names that contain separators themselves, and last the lookup among several roots. The folders
 * are only compared as text, so none of them has to exist on disk.
 */
#include "presets/db/AM_DatabasePath.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using AM_Presets::RootFolder;

TEST(AM_DatabasePath, JoiningPutsOneBackslashBetweenTheParts) {
    struct Case {
        const char* root;
        const char* rest;
        const char* joined;
    };
    // A backslash goes in only when both parts are non-empty, the root does not already end in a
    // backslash, slash or colon, and the rest does not start with a backslash.
    const Case cases[] = {
        {"User", "", "User"},       {"User", "a", "User\\a"}, {"", "a", "a"},
        {"User\\", "a", "User\\a"}, {"C:", "a", "C:a"},       {"User/", "a", "User/a"},
        {"User", "\\a", "User\\a"}, {"\\", "a", "\\a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_Presets::joinDatabasePath(c.root, c.rest), c.joined) << c.root << " + " << c.rest;
}

TEST(AM_DatabasePath, FoldersAreMatchedToTheirRootByWholeComponents) {
    const RootFolder root{"User", "/x/Presets"};
    struct Case {
        const char* folder;
        const char* databasePath; // nullptr: not below the root
    };
    // "/x/Presets2" begins with the root's text but is a different component, so a plain prefix
    // test would wrongly accept it.
    const Case cases[] = {
        {"/x/Presets", "User"},
        {"/x/Presets/", "User"},
        {"/x/Presets/Echo/Tape", "User\\Echo\\Tape"},
        {"/x/Presets/./Echo", "User\\Echo"},
        {"/x/Presets2", nullptr},
        {"/x/Presets2/Echo", nullptr},
        {"/x", nullptr},
        {"/y/Presets", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = AM_Presets::databaseFolderOf(root, c.folder);
        if (c.databasePath == nullptr)
            EXPECT_FALSE(found) << c.folder;
        else
            EXPECT_EQ(found.value_or("-"), c.databasePath) << c.folder;
    }
    // A root written with a trailing slash must give the same result as one without.
    EXPECT_EQ(AM_Presets::databaseFolderOf({"User", "/x/Presets/"}, "/x/Presets/Echo").value_or("-"),
              "User\\Echo");
}

TEST(AM_DatabasePath, EveryFileSystemFolderHasADatabasePathOfItsOwnThatLeadsBackToIt) {
    // Backslashes and colons are legal inside names here; case is significant.
    const RootFolder root{"User", "/x/Presets"};
    struct Case {
        const char* folder;
        const char* databasePath;
    };
    // Slash and backslash trade places below the root: the folder "tail\" holding "c" becomes
    // "tail/\c", where the slash belongs to the name and the backslash separates.
    const Case cases[] = {
        {"/x/Presets/a\\b", "User\\a/b"},         {"/x/Presets/a/b", "User\\a\\b"},
        {"/x/Presets/\\lead", "User\\/lead"},     {"/x/Presets/tail\\/c", "User\\tail/\\c"},
        {"/x/Presets/a:/b", "User\\a:\\b"},       {"/x/Presets/a:b", "User\\a:b"},
        {"/x/Presets/Pad", "User\\Pad"},          {"/x/Presets/pad", "User\\pad"},
        {"/x/Presets/a\\\\b/c", "User\\a//b\\c"},
    };
    std::vector<std::string> seen;
    for (const Case& c : cases) {
        const auto found = AM_Presets::databaseFolderOf(root, c.folder);
        EXPECT_EQ(found.value_or("-"), c.databasePath) << c.folder;
        EXPECT_EQ(AM_Presets::fileSystemFolderOf({root}, c.databasePath).value_or("-"), c.folder);
        EXPECT_EQ(AM_Presets::swapPathSeparators(AM_Presets::swapPathSeparators(c.databasePath)),
                  c.databasePath);
        seen.push_back(c.databasePath);
    }
    // adjacent_find compares neighbours only, so equal paths must first be sorted together.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "no two folders share a path";
    // The parent is already in database form and stays as it is; only the backslash in the child's
    // name is swapped.
    EXPECT_EQ(AM_Presets::childDatabasePath("User\\a/b", "c\\d"), "User\\a/b\\c/d");
    EXPECT_EQ(AM_Presets::swapPathSeparators("User\\a/b"), "User/a\\b")
        << "favourites files keep the file-system form";
}

TEST(AM_DatabasePath, DatabasePathsLeadBackToTheirFileSystemFolder) {
    const std::vector<RootFolder> roots = {{"User", "/x/Presets"}, {"Factory", "/data/Factory"}};
    EXPECT_EQ(AM_Presets::fileSystemFolderOf(roots, "User\\Echo\\Tape").value_or("-"),
              "/x/Presets/Echo/Tape");
    EXPECT_EQ(AM_Presets::fileSystemFolderOf(roots, "Factory").value_or("-"), "/data/Factory");
    // "Users" merely starts with the root name "User", so it must find no folder.
    EXPECT_FALSE(AM_Presets::fileSystemFolderOf(roots, "Users\\Echo"));
    EXPECT_FALSE(AM_Presets::fileSystemFolderOf(roots, "Local"));
}

} // namespace
