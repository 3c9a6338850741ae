#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

// The desktop's trash, laid out as the freedesktop.org Trash standard has it: a trashed entry moves into
// the trash's "files" folder and a "<name>.trashinfo" file in its "info" folder records where it came from
// and when it was deleted, so a file manager can restore it.
namespace platform {

// Moves the file, folder or symbolic link at `path` (a link itself, not its target) into the trash: the
// home trash ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash) when the entry lies on the home trash's
// volume, else the trash at the top of the entry's own volume ($topdir/.Trash/$uid when the administrator
// set up a sticky $topdir/.Trash, else $topdir/.Trash-$uid). Never deletes: when the entry cannot be moved
// into a trash it stays where it is and the failure is thrown as std::system_error naming the reason.
// [any thread] Touches the disk.
void moveToTrash(const std::filesystem::path& path);
// Moves each entry into the trash as moveToTrash does, with one flush of the disk per trash for all their
// info files instead of one per entry. An entry that could not go stays where it is, and its error stands
// at its place in the answer (empty for those that went). [any thread] Touches the disk.
std::vector<std::error_code> moveAllToTrash(const std::vector<std::filesystem::path>& paths);
// Puts the file at `path` into the trash as moveToTrash does, but as a second name of it (a copy where no
// hard link can be made) that leaves `path` where it is: for a file about to be replaced, whose old
// version the trash keeps while its own name never goes missing. Throws std::system_error naming the
// reason; the trash then holds nothing of it. [any thread] Touches the disk.
void keepInTrash(const std::filesystem::path& path);

} // namespace platform
