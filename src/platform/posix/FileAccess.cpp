#include "platform/posix/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {
namespace {

constexpr std::size_t kReadPiece = 1 << 20;

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

} // namespace

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; plain files ignore the flag.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) fail(errno, path);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) fail(errno, path);
    if (!S_ISREG(status.st_mode)) fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, path);
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) fail(EFBIG, path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::size_t want = std::min(kReadPiece, bytes.size() - have);
        const ssize_t got = ::pread(file.get(), bytes.data() + have, want, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno, path);
        if (got == 0) break; // the file shrank since fstat
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

std::FILE* openOwnFileForWriting(const std::filesystem::path& path) {
    // Not emptied on open: what is there is looked at first, through the descriptor, and emptied only when
    // it is a file of one name. Non-blocking, so that a FIFO without a reader cannot hold the caller.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    struct stat status {};
    int error = ::fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && (!S_ISREG(status.st_mode) || status.st_nlink != 1)) error = EPERM;
    if (error == 0 && ::ftruncate(fd, 0) != 0) error = errno;
    const int flags = ::fcntl(fd, F_GETFL);
    if (error == 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
    std::FILE* file = error == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (error == 0) error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return {error, std::generic_category()};
    // The file system (or the kernel) cannot refuse in the same step: check, then rename.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) return {EEXIST, std::generic_category()};
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

bool mayWriteInto(const std::filesystem::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::optional<std::uint64_t> volumeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_dev);
}

} // namespace platform
