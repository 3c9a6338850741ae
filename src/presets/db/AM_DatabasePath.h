#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Database paths: the preset database stores a folder as its root's database prefix followed by the
// folder's path below the root's file-system folder, with backslashes between the parts; the root of the
// tree is a single backslash. File-system paths use "/". These functions are the one place that converts
// between the two. [any thread] Pure functions, no disk access.
//
// Names are stored exactly as the file system gives them (same bytes, same case), so that two files whose
// names differ only in case, or folders "a\b" (one name) and "a/b" (two), never share a row or a path.
// A backslash is legal inside a name here but separates the parts of a database path: inside a name it is
// stored as "/", which no file system allows inside a name. Every other character is stored as it stands,
// so a database or favourites file written where names hold no backslash (on any system) reads the same
// everywhere, and every stored path leads back to exactly one folder.
namespace AM_Presets {

// One root folder pair: the database prefix and the file-system folder it stands for.
struct RootFolder {
    std::string databaseRoot;
    std::filesystem::path fileSystemRoot;
};

// The stored form of one file-system name (a backslash becomes "/"), and back.
std::string databaseComponentOf(const std::string& fileSystemName);
std::string fileSystemNameOf(const std::string& databaseComponent);

// The database path of the folder named `fileSystemName` inside the database folder `parent`: one
// backslash between them, none when `parent` is empty or already ends with one.
std::string childDatabasePath(const std::string& parent, const std::string& fileSystemName);

// A database path in the form favourites files store: "/" between the parts and a backslash inside a name
// as it stands (the two characters swapped); the same call turns the stored form back.
std::string swapPathSeparators(const std::string& path);

// `root` and `rest` joined with one backslash; nothing is added when `rest` is empty, and no backslash
// when `root` is empty or ends with a backslash, a slash or a colon, or `rest` begins with a backslash.
std::string joinDatabasePath(const std::string& root, const std::string& rest);

// The database path of `folder` below the pair's file-system root, or nothing when `folder` is not the
// root or below it. Compared by whole path components: "/x/Presets2" is not below "/x/Presets". Each
// name below the root is stored as childDatabasePath stores it.
std::optional<std::string> databaseFolderOf(const RootFolder& root, const std::filesystem::path& folder);

// The file-system folder of the database path `databaseFolder` under the first pair whose database root
// holds it (by whole components), or nothing.
std::optional<std::filesystem::path> fileSystemFolderOf(const std::vector<RootFolder>& roots,
                                                        const std::string& databaseFolder);

} // namespace AM_Presets
