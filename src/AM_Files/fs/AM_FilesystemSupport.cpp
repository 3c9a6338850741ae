/*
 * Copies, moves, lists, trashes and describes files and folders, turning failures into return
 * values and log lines. The copy and move work sits in functions that return an error code, and
 * thin wrappers log that error and return a bool. A move tries a rename first and falls back to
 * the copy, which handles a folder as list, create, fill and, on failure, remove. Nothing is kept
 * between calls, so each result reflects the disk at that moment.
 */
#include "AM_Files/fs/AM_FilesystemSupport.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "AM_Files/fs/AM_NaturalOrder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/ShellOpen.h"
#include "platform/posix/Trash.h"

namespace AM_FilesystemSupport {
namespace {

namespace fs = std::filesystem;

struct PermissionWord {
    std::uint32_t bits;
    const char* word;
};

// One row per class of users: all three bits give the "_all" word, otherwise each bit its own.
struct PermissionClass {
    std::uint32_t all;
    const char* allWord;
    PermissionWord single[3];
};

// Row order is the order of the words in the text, and each `all` value must be the sum of its
// three single bits, as 0x1C0 = 0x100 + 0x80 + 0x40.
constexpr PermissionClass kClasses[] = {
    {0x1C0, "owner_all ", {{0x100, "owner_read "}, {0x80, "owner_write "}, {0x40, "owner_exe "}}},
    {0x38, "group_all ", {{0x20, "group_read "}, {0x10, "group_write "}, {0x08, "group_exe "}}},
    {0x07, "others_all ", {{0x04, "others_read "}, {0x02, "others_write "}, {0x01, "others_exe "}}},
};

constexpr PermissionWord kSpecialBits[] = {
    {0x4000, "symlink_perms "}, {0x800, "set_uid_on_exe "}, {0x400, "set_gid_on_exe "},
    {0x200, "sticky_bit "},     {0x1000, "add_perms "},     {0x2000, "remove_perms "},
};

constexpr std::uint32_t kNoPermissions = 0;
constexpr std::uint32_t kUnknownPermissions = 0xFFFF;

// Looks at the last element alone, so a visible file inside a hidden folder is not hidden.
bool isHidden(const fs::path& entry) {
    return entry.filename().string().starts_with('.');
}

// Asks about the entry itself without following it, so a link whose target is gone still counts as
// existing. An entry that cannot be examined counts as absent.
bool linkExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Walks the tree below `source` and lists what to create and copy, without touching the destination.
std::error_code collectTree(const fs::path& source, const fs::path& destination,
                            std::vector<fs::path>& folders,
                            std::vector<std::pair<fs::path, fs::path>>& files) {
    // A work list instead of recursion, so deep trees do not use up the call stack. A folder is
    // recorded before its own entries are read, which puts parents ahead of their children in
    // `folders`; copyFolderTree relies on that order. The destination itself is not in the list.
    std::vector<std::pair<fs::path, fs::path>> pending{{source, destination}};
    std::error_code error;
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (fs::directory_iterator entries(from, error), end; !error && entries != end;
             entries.increment(error)) {
            const fs::path target = to / entries->path().filename();
            // The status of the link itself is used, so a link to a folder lands in `files` and is
            // never descended into.
            if (fs::is_directory(entries->symlink_status(error))) {
                pending.emplace_back(entries->path(), target);
                folders.push_back(target);
            } else if (!error) {
                files.emplace_back(entries->path(), target);
            }
            // Must be tested before the loop advances, because a successful increment clears
            // `error` and the entry would be dropped silently.
            if (error) return error;
        }
        // A failure to open the folder or to advance ends the loop just as the last entry does;
        // this test tells the two apart.
        if (error) return error;
    }
    return error;
}

// Copies one entry that is not a folder. An existing target is reported as an error, since no
// overwrite option is given.
std::error_code copyEntry(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (error) return error;
    if (fs::is_symlink(status))
        fs::copy_symlink(from, to, error);
    else if (fs::is_regular_file(status))
        fs::copy_file(from, to, fs::copy_options::none, error);
    else // a pipe, socket or device: what it holds is no file's content
        error = std::make_error_code(std::errc::not_supported);
    return error;
}

std::error_code copyFolderTree(const fs::path& source, const fs::path& destination) {
    // The listing is taken before the first write: a destination inside the source is not copied into
    // itself.
    std::vector<fs::path> folders;
    std::vector<std::pair<fs::path, fs::path>> files;
    std::error_code error = collectTree(source, destination, folders, files);
    if (error) return error;
    // create_directory returns false without an error when the folder is already there. That
    // becomes file_exists and returns at once, so the removal below only runs for a folder this
    // call made.
    if (!fs::create_directory(destination, error))
        return error ? error : std::make_error_code(std::errc::file_exists);
    for (const fs::path& folder : folders)
        if (fs::create_directory(folder, error); error) break;
    if (!error)
        for (const auto& [from, to] : files)
            if (error = copyEntry(from, to); error) break;
    if (!error) return error;
    // The destination was made here: what is below it is the partial copy alone.
    std::error_code removed;
    // The clean-up has its own error code, so the caller still gets the reason the copy failed and
    // not the outcome of the removal.
    fs::remove_all(destination, removed);
    if (removed)
        AM_STD::debugPrintf("Could not remove the partial copy %s - %s.", destination, removed.message());
    return error;
}

} // namespace

std::optional<fs::path> resolveLink(const fs::path& path, bool& resolved, bool& isDirectory) {
    resolved = false;
    isDirectory = false;
    try {
        if (fs::is_symlink(fs::symlink_status(path))) {
            std::error_code error;
            // canonical follows a chain of links to its end and needs that end to exist, so a
            // dangling or circular link gives an error and falls through to the check of `path`
            // itself.
            const fs::path target = fs::canonical(path, error);
            if (!error) {
                resolved = true;
                isDirectory = fs::is_directory(target);
                return target;
            }
            AM_STD::debugPrintf("Could not resolve link for %s. Error '%s'.", path, error.message());
        } else {
            AM_STD::debugPrintf("Could not load link %s - most likely that is not a link. Error '%s'.", path,
                                "not a symbolic link");
        }
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("Could not resolve link for %s. Error '%s'.", path, error.what());
    }
    try {
        isDirectory = fs::is_directory(path);
    } catch (...) {
        AM_STD::debugPrintf("Could not determine if %s is a directory.", path);
    }
    return std::nullopt;
}

std::error_code copyWhole(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error) return error;
    // A dangling link at the destination also blocks the copy. The source status above is likewise
    // that of the link, so a link to a folder goes to copyEntry and not to copyFolderTree.
    if (linkExists(destination)) return std::make_error_code(std::errc::file_exists);
    if (fs::is_directory(status)) return copyFolderTree(source, destination);
    error = copyEntry(source, destination);
    // A file that stood there first is not ours to remove.
    if (error && error != std::errc::file_exists && linkExists(destination)) {
        std::error_code removed;
        fs::remove(destination, removed);
    }
    return error;
}

bool copyRecursive(const fs::path& source, const fs::path& destination) {
    const std::error_code error = copyWhole(source, destination);
    if (error) AM_STD::debugPrintf("Could not copy %s to %s - %s.", source, destination, error.message());
    return !error;
}

bool movePath(const fs::path& source, const fs::path& destination) {
    const std::error_code error = moveWhole(source, destination);
    if (error)
        AM_STD::debugPrintf("ERROR: Could not move %s to %s - %s.", source, destination, error.message());
    return !error;
}

std::error_code moveWhole(const fs::path& source, const fs::path& destination) {
    const std::error_code renamed = platform::renameNoReplace(source, destination);
    // Only a rename across volumes goes on to the copy. Success leaves here too, as an empty error
    // code, and so does an existing destination, as its error.
    if (renamed != std::errc::cross_device_link) return renamed;
    // Returning before remove_all is what keeps the source intact when the copy fails.
    if (const std::error_code copied = copyWhole(source, destination)) return copied;
    std::error_code removed;
    fs::remove_all(source, removed);
    // The copy is whole: what could not be removed of the source stays beside it, and the move stands.
    if (removed) AM_STD::debugPrintf("Could not remove all of %s - %s.", source, removed.message());
    return {};
}

bool ensureDirectory(const fs::path& path) {
    try {
        // Both tests follow links, so a link to an existing folder is accepted as the folder.
        if (fs::exists(path) && !fs::is_directory(path)) return false;
        fs::create_directories(path);
        return fixPermissions(path);
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("Could not create dir at %s - %s.", path, error.what());
        return false;
    }
}

// Example: 0x1ED holds all of 0x1C0, but only 0x28 of the group bits and 0x05 of the others,
// giving "owner_all group_read group_exe others_read others_exe ". The two special values are
// compared first, because 0 would give an empty text and 0xFFFF would match every word.
std::string permissionsToString(std::uint32_t permissions) {
    if (permissions == kNoPermissions) return "no_perms";
    if (permissions == kUnknownPermissions) return "perms_not_known";
    std::string text;
    for (const PermissionClass& users : kClasses) {
        if ((permissions & users.all) == users.all) {
            text += users.allWord;
            continue;
        }
        for (const PermissionWord& bit : users.single)
            if ((permissions & bit.bits) != 0) text += bit.word;
    }
    for (const PermissionWord& bit : kSpecialBits)
        if ((permissions & bit.bits) != 0) text += bit.word;
    return text;
}

bool fixPermissions(const fs::path& path) {
    try {
        const fs::file_status status = fs::status(path);
        if (!fs::exists(status))
            throw fs::filesystem_error("no such entry", path,
                                       std::make_error_code(std::errc::no_such_file_or_directory));
        const fs::perms current = status.permissions();
        if ((current & fs::perms::owner_all) == fs::perms::owner_all) return true;
        // Adds the one bit and keeps the rest: 0x16D becomes 0x1ED. Owner bits without execute, as
        // in 0x1A4, also come here, where adding write changes nothing.
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        return true;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("Error: Failed to fix permissions for '%s': %s", path, error.what());
        return false;
    }
}

bool moveToRecycleBin(const fs::path& path) {
    try {
        platform::moveToTrash(path);
        return true;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("Error: Could not move %s to the trash - %s.", path, error.what());
        return false;
    }
}

std::vector<bool> moveAllToRecycleBin(const std::vector<fs::path>& paths) {
    // Starts as all false, so if the whole batch throws, every entry is reported as not moved. The
    // loop reads `errors` by the index of `paths`, so both must have the same length and order.
    std::vector<bool> moved(paths.size(), false);
    try {
        const std::vector<std::error_code> errors = platform::moveAllToTrash(paths);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            moved[i] = !errors[i];
            if (errors[i])
                AM_STD::debugPrintf("Error: Could not move %s to the trash - %s.", paths[i],
                                    errors[i].message());
        }
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("Error: Could not move %d entries to the trash - %s.",
                            static_cast<int>(paths.size()), error.what());
    }
    return moved;
}

bool revealFileOrFolder(const fs::path& path) {
    try {
        if (!linkExists(path)) {
            AM_STD::debugPrintf("ERROR revealing file or folder '%s': it does not exist.", path);
            return false;
        }
        // Made absolute first, because a bare file name has an empty parent path.
        const fs::path folder = fs::absolute(path).lexically_normal().parent_path();
        const std::error_code error = platform::openWithDesktop(folder);
        if (!error) return true;
        AM_STD::debugPrintf("ERROR revealing file or folder '%s': error #%d.", path, error.value());
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR revealing file or folder '%s': %s.", path, error.what());
    }
    return false;
}

// Example: "/usr/lib/" is trimmed to "/usr/lib" and gives "/" and "usr/lib"; "a/b/c" gives "a" and
// "b/c". A lone "/" is kept by the length test, and an empty path gives two empty ones.
std::pair<fs::path, fs::path> splitFirstElement(const fs::path& path) {
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    const fs::path trimmed(text);
    if (trimmed.empty()) return {};
    auto element = trimmed.begin();
    const fs::path first = *element;
    fs::path rest;
    for (++element; element != trimmed.end(); ++element)
        rest /= *element;
    return {first, rest};
}

std::vector<fs::path> listDirectory(const fs::path& folder) {
    std::vector<fs::path> entries;
    try {
        if (!fs::is_directory(folder)) return entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (!isHidden(entry.path())) entries.push_back(entry.path());
        // Directory iteration has no defined order, so the sort is what makes the result
        // repeatable.
        std::sort(entries.begin(), entries.end(),
                  [](const fs::path& a, const fs::path& b) { return naturalLess(a.native(), b.native()); });
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR: Could not list %s - %s.", folder, error.what());
        // An error part-way drops what was gathered, so callers never see a partial list.
        entries.clear();
    }
    return entries;
}

int countFiles(const fs::path& folder) {
    try {
        if (!fs::is_directory(folder)) return 0;
        int count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && !isHidden(entry.path())) ++count;
        return count;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR: Could not count the files in %s - %s.", folder, error.what());
        return 0;
    }
}

} // namespace AM_FilesystemSupport

std::optional<bool> pathsOnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b) {
    try {
        // canonical follows links, so the volumes compared are those of the targets. It throws for
        // a missing path, which ends in the handler below as no answer rather than false.
        const auto volumeA = platform::volumeOf(std::filesystem::canonical(a));
        const auto volumeB = platform::volumeOf(std::filesystem::canonical(b));
        if (!volumeA || !volumeB) return std::nullopt;
        return *volumeA == *volumeB;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("Error-pathsOnSameVolume: %s", error.what());
        return std::nullopt;
    }
}
