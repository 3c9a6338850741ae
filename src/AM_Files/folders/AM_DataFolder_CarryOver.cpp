// The user's content folders moved out of an older data folder, which kept them beside the plug-in's own
// files, where an install or an update removed them with the plug-in.

#include <array>
#include <exception>
#include <fstream>
#include <system_error>
#include <vector>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileReplacement.h"
#include "platform/posix/KnownFolders.h"

namespace {

namespace fs = std::filesystem;

// Bounds of one carry-over, against a folder that loops through links or never ends.
constexpr int kMaxDepth = 32;
constexpr int kMaxNameTries = 1000;
constexpr std::size_t kChunk = 64 * 1024;

bool isRealFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

bool anythingAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(b, error)) ||
        fs::file_size(a, error) != fs::file_size(b, error) || error)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> left(kChunk);
    std::vector<char> right(kChunk);
    while (first && second) {
        first.read(left.data(), static_cast<std::streamsize>(kChunk));
        second.read(right.data(), static_cast<std::streamsize>(kChunk));
        if (first.gcount() != second.gcount() ||
            !std::equal(left.begin(), left.begin() + first.gcount(), right.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

// `target`, or the first free "<stem> (n)<extension>" beside it: a file of the same name with other
// content stays as it is, and the carried one keeps its content under the new name.
std::optional<fs::path> freeName(const fs::path& target) {
    if (!anythingAt(target)) return target;
    for (int n = 2; n < kMaxNameTries; ++n) {
        fs::path candidate = target.parent_path() / (target.stem().string() + " (" + std::to_string(n) + ")" +
                                                     target.extension().string());
        if (!anythingAt(candidate)) return candidate;
    }
    return std::nullopt;
}

// Copies `source` whole to a new file at `target` (written beside it, then given its name only when
// nothing has it), with the source's modification time. False when nothing was published.
bool copyWhole(const fs::path& source, const fs::path& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    platform::FileReplacement replacement(target);
    std::vector<char> buffer(kChunk);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(kChunk));
        replacement.write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return false;
    replacement.finish();
    std::error_code error;
    fs::last_write_time(replacement.temporaryPath(), fs::last_write_time(source, error), error);
    return replacement.publishWithoutReplacing();
}

// Moves one regular file: the copy is complete under its final name before the source goes. A file
// already there with the same content (an earlier move that ended before its source went) only removes
// the source.
void moveFile(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (sameContent(source, target)) {
        fs::remove(source, error);
        return;
    }
    const auto name = freeName(target);
    if (!name) return;
    if (copyWhole(source, *name)) fs::remove(source, error);
}

// A symbolic link goes as a link, when its name is free.
void moveLink(const fs::path& source, const fs::path& target) {
    std::error_code error;
    if (anythingAt(target)) return;
    fs::create_directories(target.parent_path(), error);
    fs::copy_symlink(source, target, error);
    if (!error) fs::remove(source, error);
}

void moveFolder(const fs::path& source, const fs::path& target, int depth) {
    if (depth > kMaxDepth) return;
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error))
        entries.push_back(*entry);
    for (const fs::directory_entry& entry : entries) {
        const fs::path to = target / entry.path().filename();
        const fs::file_status status = entry.symlink_status(error);
        if (fs::is_symlink(status))
            moveLink(entry.path(), to);
        else if (fs::is_directory(status))
            moveFolder(entry.path(), to, depth + 1);
        else if (fs::is_regular_file(status))
            moveFile(entry.path(), to);
    }
    fs::remove(source, error); // only when it is empty now: whatever could not move stays where it was
}

} // namespace

namespace AM_DataFolder {

std::optional<fs::path> getUserContentFolder(const std::string& product) {
    return platform::userContentFolder(product);
}

bool isUserContent(const fs::path& top) {
    for (const char* folder : kUserContentFolders)
        if (top == folder) return true;
    return false;
}

void carryOverUserContent(const fs::path& data, const fs::path& user, const fs::path& top) {
    const fs::path source = data / top;
    if (!isRealFolder(source)) return;
    // A data folder the user may not change (a machine-wide install) keeps its files: moving them would
    // leave a copy behind at every lookup.
    if (!platform::mayWrite(data) || !platform::mayWrite(source)) return;
    try {
        AM_STD::debugPrintf("Moving %s to %s", source, user / top);
        moveFolder(source, user / top, 0);
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR: moving %s to %s - %s", source, user / top, error.what());
    }
}

} // namespace AM_DataFolder
