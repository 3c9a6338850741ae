#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// File and folder operations shared by the preset library, the sound-set installer, the engine and the
// data-folder lookup. None lets an exception escape: failures come back as the result (an error, false,
// nothing, an empty list) and one line in the debug log. [any thread] Every function touches the disk; not
// for the audio thread.
namespace AM_FilesystemSupport {

// The target of a symbolic link (the stand-in for a shortcut file), followed to its end. On success
// `resolved` is true and `isDirectory` tells whether the target is a folder. When `path` is no link or
// its target is missing, the result is nothing, `resolved` false and `isDirectory` whether `path` itself is
// a folder. Callers accept a link only when both flags are true.
std::optional<std::filesystem::path> resolveLink(const std::filesystem::path& path, bool& resolved,
                                                 bool& isDirectory);

// Copies a file, a symbolic link (as a link) or a whole folder tree to `destination`, which must not
// exist. Links inside the tree are copied as links, never followed, so a link to a parent folder cannot
// make the copy endless. All folders are created before the first file is copied; no file is overwritten.
// The source is listed before anything is written, so a destination inside the source holds the source as
// it was, never a copy of the copy. A copy that fails half-way is removed again (the source is never
// touched): the result is the error, and the destination is as it was.
std::error_code copyWhole(const std::filesystem::path& source, const std::filesystem::path& destination);
// The same, with a log line in place of the error.
bool copyRecursive(const std::filesystem::path& source, const std::filesystem::path& destination);

// Moves `source` to `destination` without ever replacing an existing destination. Across volumes, where a
// rename is impossible, the tree is copied as copyWhole does and the source removed once the copy is
// whole; a failed copy leaves the source as it was and no partial copy. A source that cannot be removed
// entirely after a whole copy is logged, and the move stands.
std::error_code moveWhole(const std::filesystem::path& source, const std::filesystem::path& destination);
// The same, with a log line in place of the error.
bool movePath(const std::filesystem::path& source, const std::filesystem::path& destination);

// Creates the folder with all missing parents when it is missing, then fixes its permissions. False when
// something that is not a folder is in the way.
bool ensureDirectory(const std::filesystem::path& path);

// The names of the permission bits that are set, each followed by a blank: "owner_all " or the owner's
// single bits, the same for group and others, then the special bits; "no_perms" for 0 and
// "perms_not_known" for 0xFFFF. Bits as in std::filesystem::perms (the POSIX mode bits).
std::string permissionsToString(std::uint32_t permissions);

// Makes sure the owner may write the entry: true at once when the owner has all three permissions, else
// the owner's write permission is added. False (and a log line) when that fails.
bool fixPermissions(const std::filesystem::path& path);

// Moves the entry into the desktop's trash (freedesktop.org), from where the user can restore it. When
// that is not possible the entry stays where it is: this never deletes instead.
bool moveToRecycleBin(const std::filesystem::path& path);
// The same for many entries at once, with one flush of the disk per trash rather than one per entry: per
// entry whether it went (a log line for each that did not).
std::vector<bool> moveAllToRecycleBin(const std::vector<std::filesystem::path>& paths);

// Opens the folder that holds the entry in the desktop's file browser. False when the entry does not
// exist or no file browser could be started.
bool revealFileOrFolder(const std::filesystem::path& path);

// The first element of the path ("/" for an absolute one) and the rest; a trailing separator is ignored.
std::pair<std::filesystem::path, std::filesystem::path> splitFirstElement(const std::filesystem::path& path);

// The entries of one folder (not recursive) without the hidden ones (names starting with '.'), as full
// paths sorted in natural order of their texts. Empty when `folder` is not a folder.
std::vector<std::filesystem::path> listDirectory(const std::filesystem::path& folder);

// The number of plain files (links to them included) directly inside the folder, hidden ones left out; 0
// when `folder` is not a folder.
int countFiles(const std::filesystem::path& folder);

} // namespace AM_FilesystemSupport

// Whether both paths lie on one volume; nothing when either cannot be examined (a missing path, for one).
// [any thread]
std::optional<bool> pathsOnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b);
