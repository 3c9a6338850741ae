#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Database paths: the preset database stores a folder as its root's database prefix followed by the
// folder's path below the root's file-system folder, with backslashes between the parts; the root of the
// tree is a single backslash. File-system paths use "/". These functions are the one place that converts
// between the two. [any thread] Pure functions, no disk access.
namespace AM_Presets {

// One root folder pair: the database prefix and the file-system folder it stands for.
struct RootFolder {
    std::string databaseRoot;
    std::filesystem::path fileSystemRoot;
};

// `root` and `rest` joined with one backslash; nothing is added when `rest` is empty, and no backslash
// when `root` is empty or ends with a backslash, a slash or a colon, or `rest` begins with one.
std::string joinDatabasePath(const std::string& root, const std::string& rest);

// The database path of `folder` below the pair's file-system root, or nothing when `folder` is not the
// root or below it. Compared by whole path components: "/x/Presets2" is not below "/x/Presets".
std::optional<std::string> databaseFolderOf(const RootFolder& root, const std::filesystem::path& folder);

// The file-system folder of the database path `databaseFolder` under the first pair whose database root
// holds it (by whole components), or nothing.
std::optional<std::filesystem::path> fileSystemFolderOf(const std::vector<RootFolder>& roots,
                                                        const std::string& databaseFolder);

} // namespace AM_Presets
