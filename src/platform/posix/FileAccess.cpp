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

[[noreturn]] void failOnFile(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), path);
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

// `path` by its name (what follows its last slash) in the open folder `folder`, or as it stands when
// `folder` is AT_FDCWD.
int openForReading(int folder, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const char* name =
        folder == AT_FDCWD || slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
    // Non-blocking, so that opening a FIFO does not wait for a writer; plain files ignore the flag.
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) failOnFile(errno, path);
    return fd;
}

// The size of the open file, with the refusals readWholeFile lists.
std::uint64_t plainFileSize(const Descriptor& file, const std::string& path, std::uint64_t maxBytes) {
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) failOnFile(errno, path);
    if (!S_ISREG(status.st_mode)) failOnFile(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, path);
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) failOnFile(EFBIG, path);
    return static_cast<std::uint64_t>(status.st_size);
}

// Reads up to `size` bytes from the start of the file into `into`; fewer when the file is shorter now.
std::size_t readStart(const Descriptor& file, std::uint8_t* into, std::size_t size, const std::string& path) {
    std::size_t have = 0;
    while (have < size) {
        const std::size_t want = std::min(kReadPiece, size - have);
        const ssize_t got = ::pread(file.get(), into + have, want, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failOnFile(errno, path);
        if (got == 0) break; // the file ended (or shrank since fstat)
        have += static_cast<std::size_t>(got);
    }
    return have;
}

// The stream of `fd`, opened without waiting and checked by its caller (`error`: what the check found, 0 for
// nothing): the non-blocking flag goes, so that the stream behaves as any other. On a failure, the
// descriptor is closed and errno names the first failure.
std::FILE* blockingStreamOf(int fd, int error, const char* mode) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (error == 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
    std::FILE* file = error == 0 ? ::fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
        if (error == 0) error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

} // namespace

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    const Descriptor file(openForReading(AT_FDCWD, path.native()));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(plainFileSize(file, path.native(), maxBytes)));
    bytes.resize(readStart(file, bytes.data(), bytes.size(), path.native()));
    return bytes;
}

std::size_t readFileStart(const std::string& path, std::uint8_t* into, std::size_t size, int folder) {
    const Descriptor file(openForReading(folder < 0 ? AT_FDCWD : folder, path));
    return readStart(file, into, size, path);
}

std::FILE* openPlainFileForReading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat status {};
    int error = ::fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(status.st_mode)) error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    // Reads of a plain file never wait.
    return blockingStreamOf(fd, error, "rb");
}

std::string describeReadRefusal(int error) {
    switch (error) {
    case EINVAL:
        return "is not a plain file (a pipe, a device or a socket)";
    case EISDIR:
        return "is a folder";
    case EFBIG:
        return "is too large";
    default:
        return "cannot be opened - " + std::error_code(error, std::generic_category()).message();
    }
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
    return blockingStreamOf(fd, error, "wb");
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

bool mayWrite(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::FILE* duplicateForReading(std::FILE* file) {
    const int fd = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    std::FILE* own = ::fdopen(fd, "rb");
    if (own == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return own;
}

std::optional<std::uint64_t> plainFileSize(std::FILE* file) {
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool mayReadAndWrite(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

std::optional<std::uint64_t> volumeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_dev);
}

std::error_code flushToDisk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    const int flushed = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    return flushed == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

} // namespace platform
