#include "platform/posix/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/posix/FileAccess.h"
#include "platform/posix/FileBackup.h"
#include "platform/posix/KnownFolders.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateFolder = 0700;
constexpr int kMaxNameAttempts = 10000;
constexpr char kInfoExtension[] = ".trashinfo";
// The longest name of one entry that Linux file systems store (NAME_MAX), in bytes.
constexpr std::size_t kMaxEntryNameBytes = 255;

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::optional<struct stat> linkStatus(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

// A trash folder we may use: a real directory (not a link to one) owned by us.
bool isOwnFolder(const fs::path& path) {
    const auto status = linkStatus(path);
    return status && S_ISDIR(status->st_mode) && status->st_uid == ::getuid();
}

void makeFolder(const fs::path& path) {
    if (::mkdir(path.c_str(), kPrivateFolder) != 0 && errno != EEXIST)
        fail(errno, "cannot create " + path.string());
    if (!isOwnFolder(path)) fail(EACCES, path.string() + " is not a folder of this user");
}

// The home trash, its parents created as needed.
fs::path homeTrash() {
    const auto data = dataHome();
    if (!data) fail(ENOENT, "no home folder for the trash");
    std::error_code error;
    fs::create_directories(*data, error);
    if (error) fail(error.value(), "cannot create " + data->string());
    makeFolder(*data / "Trash");
    return *data / "Trash";
}

// The mount point of the volume that holds `folder` (an existing folder): the last parent on that volume.
fs::path topOfVolume(const fs::path& folder, std::uint64_t volume) {
    fs::path top = folder;
    while (top.has_relative_path()) {
        const fs::path parent = top.parent_path();
        if (volumeOf(parent) != volume) break;
        top = parent;
    }
    return top;
}

// $topdir/.Trash/$uid when $topdir/.Trash is a sticky folder and not a link, else $topdir/.Trash-$uid.
fs::path volumeTrash(const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    const auto shared = linkStatus(top / ".Trash");
    if (shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX) != 0) {
        const fs::path own = top / ".Trash" / uid;
        if (::mkdir(own.c_str(), kPrivateFolder) == 0 || isOwnFolder(own)) return own;
    }
    makeFolder(top / (".Trash-" + uid));
    return top / (".Trash-" + uid);
}

// Percent-encodes every byte but the unreserved ones and '/', as the Path key wants it.
std::string escapedPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '/';
        if (plain) {
            text.push_back(c);
            continue;
        }
        text.push_back('%');
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}

std::string localDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

void writeAll(int fd, const std::string& text, const fs::path& file) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail(errno, "cannot write " + file.string());
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The entry's name in the trash with `suffix`, short enough that its info file's name ("<name>.trashinfo")
// fits a file system's name: a long name loses the end of its stem, at a character's boundary, and keeps
// its extension. The info file's Path keeps the original name.
std::string trashName(const std::string& base, const std::string& suffix) {
    const std::size_t room = kMaxEntryNameBytes - (sizeof kInfoExtension - 1) - suffix.size();
    if (base.size() <= room) return base + suffix;
    const std::size_t dot = base.rfind('.');
    const std::size_t extension =
        dot != std::string::npos && dot > 0 && base.size() - dot <= room / 2 ? base.size() - dot : 0;
    std::size_t end = room - extension;
    // Back to the first byte of a UTF-8 sequence: the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80)
        --end;
    return base.substr(0, end) + base.substr(base.size() - extension) + suffix;
}

// Claims a name in the trash by creating its info file exclusively: "name", "name.2", "name.3" ... (long
// names shortened); the info file is returned open, its name in `name`.
int claimName(const fs::path& trash, const std::string& base, std::string& name) {
    for (int n = 1; n <= kMaxNameAttempts; ++n) {
        // Appended, not prefixed: GCC 12 at -O3 warns of a bogus overflow in "." + std::string.
        std::string suffix;
        if (n > 1) suffix.append(".").append(std::to_string(n));
        name = trashName(base, suffix);
        if (linkStatus(trash / "files" / name)) continue;
        const fs::path info = trash / "info" / (name + kInfoExtension);
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) fail(errno, "cannot create " + info.string());
    }
    fail(EEXIST, "no free name in the trash for " + base);
}

// Claims a name in the trash and writes the entry's info file; with `flush` the file is on the disk before
// this returns. Returns the claimed name.
std::string writeInfo(const fs::path& trash, const fs::path& entry, const std::string& recordedPath,
                      bool flush) {
    makeFolder(trash / "files");
    makeFolder(trash / "info");
    std::string name;
    const int fd = claimName(trash, entry.filename().string(), name);
    const fs::path info = trash / "info" / (name + kInfoExtension);
    try {
        writeAll(fd,
                 "[Trash Info]\nPath=" + escapedPath(recordedPath) + "\nDeletionDate=" + localDateTime() +
                     "\n",
                 info);
        if (flush && ::fsync(fd) != 0) fail(errno, "cannot write " + info.string());
        if (::close(fd) != 0) fail(errno, "cannot write " + info.string());
    } catch (...) {
        ::close(fd);
        ::unlink(info.c_str());
        throw;
    }
    return name;
}

// Moves the entry under its claimed name; a failure removes the info file again.
void moveClaimed(const fs::path& trash, const fs::path& entry, const std::string& name) {
    const std::error_code moved = renameNoReplace(entry, trash / "files" / name);
    if (!moved) return;
    ::unlink((trash / "info" / (name + kInfoExtension)).c_str());
    fail(moved.value(), "cannot move " + entry.string() + " into " + trash.string());
}

// Where an entry goes: the entry itself (a link stays a link), its trash and the path its info records.
struct TrashPlace {
    fs::path entry;
    fs::path trash;
    std::string recordedPath;
};

TrashPlace placeInTrash(const fs::path& path) {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    const fs::path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") fail(EINVAL, "cannot trash " + path.string());
    // The folder's real place decides the volume; the entry itself stays a link when it is one.
    const fs::path entry = fs::canonical(absolute.parent_path()) / name;
    if (!linkStatus(entry)) fail(ENOENT, entry.string());
    const auto entryVolume = volumeOf(entry.parent_path());
    if (!entryVolume) fail(errno, entry.string());
    const auto data = dataHome();
    fs::path homeSide = data ? *data : fs::path("/");
    while (!linkStatus(homeSide) && homeSide.has_relative_path())
        homeSide = homeSide.parent_path();
    if (volumeOf(homeSide) == entryVolume) return {entry, homeTrash(), entry.string()};
    const fs::path top = topOfVolume(entry.parent_path(), *entryVolume);
    return {entry, volumeTrash(top), entry.lexically_relative(top).string()};
}

// Flushes the volume of the trash's info folder; a failure names the folder.
std::error_code flushInfoFolder(const fs::path& trash) {
    const int fd = ::open((trash / "info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    const int flushed = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    return flushed == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

} // namespace

void moveToTrash(const fs::path& path) {
    const TrashPlace place = placeInTrash(path);
    moveClaimed(place.trash, place.entry, writeInfo(place.trash, place.entry, place.recordedPath, true));
}

void keepInTrash(const fs::path& path) {
    const TrashPlace place = placeInTrash(path);
    const std::string name = writeInfo(place.trash, place.entry, place.recordedPath, true);
    try {
        addFileName(place.entry, place.trash / "files" / name, NameInUse::refuse);
    } catch (...) {
        ::unlink((place.trash / "info" / (name + kInfoExtension)).c_str());
        throw;
    }
}

std::vector<std::error_code> moveAllToTrash(const std::vector<fs::path>& paths) {
    std::vector<std::error_code> errors(paths.size());
    std::vector<std::optional<std::pair<TrashPlace, std::string>>> claimed(paths.size());
    std::vector<fs::path> trashes;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        try {
            TrashPlace place = placeInTrash(paths[i]);
            std::string name = writeInfo(place.trash, place.entry, place.recordedPath, false);
            if (std::find(trashes.begin(), trashes.end(), place.trash) == trashes.end())
                trashes.push_back(place.trash);
            claimed[i].emplace(std::move(place), std::move(name));
        } catch (const std::system_error& e) {
            errors[i] = e.code();
        }
    }
    // Every info file is on the disk before its entry moves, as with one entry, with one flush per trash.
    for (const fs::path& trash : trashes) {
        const std::error_code flushed = flushInfoFolder(trash);
        if (!flushed) continue;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!claimed[i] || claimed[i]->first.trash != trash) continue;
            ::unlink((trash / "info" / (claimed[i]->second + kInfoExtension)).c_str());
            claimed[i].reset();
            errors[i] = flushed;
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!claimed[i]) continue;
        try {
            moveClaimed(claimed[i]->first.trash, claimed[i]->first.entry, claimed[i]->second);
        } catch (const std::system_error& e) {
            errors[i] = e.code();
        }
    }
    return errors;
}

} // namespace platform
