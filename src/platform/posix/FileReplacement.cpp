#include "platform/posix/FileReplacement.h"

#include "platform/posix/TemporaryFileCleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>
#include <string>
#include <system_error>

namespace platform {
namespace {

constexpr int kNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr std::size_t kMaxNameBytes = NAME_MAX;
constexpr std::size_t kAddedBytes = 12; // "." in front, ".abcdef.tmp" behind

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The target's name cut so that the temporary name stays within the file system's limit; the cut falls
// between UTF-8 characters.
std::string shortenedName(const std::string& name) {
    std::size_t length = std::min(name.size(), kMaxNameBytes - kAddedBytes);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

// ".<name>.<six letters>.tmp" beside the target.
std::filesystem::path temporaryName(const std::filesystem::path& target, std::mt19937& random) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    std::string name(1, '.');
    name.append(shortenedName(target.filename().string()));
    name.push_back('.');
    for (int i = 0; i < 6; ++i)
        name.push_back(kLetters[letter(random)]);
    name.append(".tmp");
    return target.parent_path() / name;
}

// Holds back the signals that remove temporary files while one is created and registered: a signal in
// between would find the new file unregistered and leave it behind.
class FatalSignalsHeld {
public:
    FatalSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~FatalSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    FatalSignalsHeld(const FatalSignalsHeld&) = delete;
    FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

private:
    sigset_t previous{};
};

std::filesystem::path folderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

} // namespace

FileReplacement::FileReplacement(const std::filesystem::path& targetPath) : target(targetPath) {
    if (!target.has_filename()) fail(EISDIR, "cannot write " + target.string());
    std::mt19937 random(std::random_device{}());
    const FatalSignalsHeld held;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary = temporaryName(target, random);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd < 0 && errno != EEXIST) fail(errno, "cannot create a file in " + folderOf(target).string());
    }
    if (fd < 0) fail(EEXIST, "cannot create a file in " + folderOf(target).string());
    cleanupSlot = rememberTemporaryFile(temporary);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & kPermissionBits);
}

FileReplacement::~FileReplacement() {
    discard();
}

void FileReplacement::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail(errno, "cannot write " + target.string());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void FileReplacement::commit() {
    finish();
    publish();
}

void FileReplacement::finish() {
    if (fd < 0) fail(EBADF, "cannot write " + target.string());
    if (::fsync(fd) != 0) fail(errno, "cannot write " + target.string());
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno, "cannot write " + target.string());
}

void FileReplacement::publish() {
    if (fd >= 0 || temporary.empty()) fail(EBADF, "cannot replace " + target.string());
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno, "cannot replace " + target.string());
    temporary.clear();
    forgetTemporaryFile(cleanupSlot);
    cleanupSlot = -1;
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

void FileReplacement::discard() noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
    forgetTemporaryFile(cleanupSlot);
    cleanupSlot = -1;
}

} // namespace platform
