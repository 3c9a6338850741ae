#include "platform/posix/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {
namespace {

constexpr int kMaxLinks = 40; // as the kernel's own limit on links in one lookup

[[noreturn]] void failOutput(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

FileIdentity identityOf(const struct stat& info) {
    return {true, S_ISCHR(info.st_mode), static_cast<uint64_t>(info.st_dev),
            static_cast<uint64_t>(info.st_ino)};
}

// The path that the chain of symbolic links starting at `path` ends in (itself when it is no link). A
// missing end is fine: a dangling link names the file to create.
std::filesystem::path lastLinkTarget(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) failOutput(error.value(), "cannot write " + path.string());
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    failOutput(ELOOP, "cannot write " + path.string());
}

const char* refusedKind(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a file";
}

// Opens an existing FIFO or character device for writing, without creating or truncating anything; checks
// once more on the open descriptor, so that an entry swapped meanwhile is not written.
int openInPlace(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) failOutput(errno, "cannot write " + path.string());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
        ::close(fd);
        failOutput(EINVAL, "cannot write " + path.string() + ": it changed while it was opened");
    }
    return fd;
}

} // namespace

FileIdentity identifyFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? identityOf(info) : FileIdentity{};
}

FileIdentity identifyStandardOutput() {
    struct stat info {};
    return ::fstat(STDOUT_FILENO, &info) == 0 ? identityOf(info) : FileIdentity{};
}

void occupyClosedStandardStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // Read-only, so that a write to the stream fails (EBADF) as it would on the closed stream.
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0 && fd != stream) {
            ::dup2(fd, stream);
            ::close(fd);
        }
    }
}

void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

OutputFile::OutputFile(const std::filesystem::path& path) : target(path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) failOutput(errno, "cannot write " + path.string());
        replaceFile(lastLinkTarget(path));
        return;
    }
    if (S_ISREG(info.st_mode)) {
        replaceFile(lastLinkTarget(path));
        return;
    }
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode))
        throw std::runtime_error("will not replace " + path.string() + ": " + refusedKind(info.st_mode) +
                                 "; only files, FIFOs and character devices are written");
    fd = openInPlace(path);
}

void OutputFile::replaceFile(const std::filesystem::path& file) {
    removeStaleTemporaries(file);
    replacement.emplace(file);
}

OutputFile::~OutputFile() {
    if (fd >= 0) ::close(fd);
}

void OutputFile::write(std::string_view bytes) {
    if (replacement) {
        replacement->write(bytes);
        return;
    }
    if (fd < 0) failOutput(EBADF, "cannot write " + target.string());
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) failOutput(errno, "cannot write " + target.string());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void OutputFile::finish() {
    if (replacement) {
        replacement->finish();
        return;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) failOutput(errno, "cannot write " + target.string());
}

void OutputFile::publish() {
    if (replacement) replacement->publish();
}

} // namespace platform
