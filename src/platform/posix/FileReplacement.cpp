#include "platform/posix/FileReplacement.h"

#include "platform/posix/FileAccess.h"
#include "platform/posix/TemporaryFileCleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

constexpr int kNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr std::size_t kMaxNameBytes = NAME_MAX;
// Temporary names are ".<target name>.wendelgram-<process id>-<six letters>.tmp": hidden, recognisably
// ours, and carrying the writer's id, so that a later run can tell the leftovers of a killed writer.
constexpr std::string_view kTag = ".wendelgram-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kMaxProcessIdDigits = 10;
constexpr std::size_t kAddedBytes =
    1 + kTag.size() + kMaxProcessIdDigits + 1 + kRandomLetters + kSuffix.size();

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

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// What every temporary name of `target` starts with: ".<name>.wendelgram-".
std::string temporaryPrefix(const std::filesystem::path& target) {
    std::string prefix(1, '.');
    prefix.append(shortenedName(target.filename().string()));
    prefix.append(kTag);
    return prefix;
}

// "<prefix><process id>-<six letters>.tmp" beside the target.
std::filesystem::path temporaryName(const std::filesystem::path& target, std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    std::string name = temporaryPrefix(target) + std::to_string(::getpid()) + "-";
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name.push_back(kLetters[letter(random)]);
    name.append(kSuffix);
    return target.parent_path() / name;
}

// The id of the process that wrote the temporary file `name` of a target whose temporaries start with
// `prefix`; none for any other name.
std::optional<pid_t> writerOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    name.remove_suffix(kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > kMaxProcessIdDigits) return std::nullopt;
    const std::string_view letters = name.substr(dash + 1);
    if (letters.size() != kRandomLetters || letters.find_first_not_of(kLetters) != std::string_view::npos)
        return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
    return pid;
}

// Whether process `pid` has ended: a process of another user still answers (EPERM), so only "no such
// process" counts.
bool processEnded(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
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

// Flushes the folder's entries, so that a new name survives a power loss.
void flushFolderOf(const std::filesystem::path& target) {
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

} // namespace

std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    std::mt19937 random(std::random_device{}());
    return temporaryName(target, random);
}

void removeStaleTemporaries(const std::filesystem::path& target) noexcept {
    if (!target.has_filename()) return;
    try {
        const std::string prefix = temporaryPrefix(target);
        std::error_code error;
        for (auto entry = std::filesystem::directory_iterator(folderOf(target), error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
            if (entry->path().filename().native().starts_with(prefix)) removeIfStaleTemporary(entry->path());
    } catch (const std::exception&) {
        // Out of memory for a name: the leftovers stay for the next run.
    }
}

void removeStaleTemporariesIn(const std::filesystem::path& folder) noexcept {
    try {
        std::error_code error;
        for (auto entry = std::filesystem::directory_iterator(folder, error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
            removeIfStaleTemporary(entry->path());
    } catch (const std::exception&) {
        // Out of memory for a name: the leftovers stay for the next run.
    }
}

bool removeIfStaleTemporary(const std::filesystem::path& file) noexcept {
    const std::filesystem::path fileName = file.filename();
    const std::string_view name = fileName.native();
    // The tag's last appearance ends the prefix: a target's own name may hold it as well.
    const std::size_t tag = name.rfind(kTag);
    if (!name.starts_with('.') || tag == std::string_view::npos || tag < 2) return false;
    const std::optional<pid_t> writer = writerOf(name, name.substr(0, tag + kTag.size()));
    if (!writer || *writer == ::getpid() || !processEnded(*writer)) return false;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return ::unlink(file.c_str()) == 0;
}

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
    flushFolderOf(target);
}

bool FileReplacement::publishWithoutReplacing() {
    if (fd >= 0 || temporary.empty()) fail(EBADF, "cannot write " + target.string());
    const std::error_code renamed = renameNoReplace(temporary, target);
    if (renamed == std::errc::file_exists) return false;
    if (renamed) fail(renamed.value(), "cannot write " + target.string());
    temporary.clear();
    forgetTemporaryFile(cleanupSlot);
    cleanupSlot = -1;
    flushFolderOf(target);
    return true;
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
