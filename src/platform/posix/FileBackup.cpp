#include "platform/posix/FileBackup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/posix/FileReplacement.h"

namespace platform {
namespace {

constexpr std::size_t kCopyChunkBytes = 64 * 1024;

std::atomic<ReplacementStepObserver> stepObserver{nullptr};

[[noreturn]] void failToName(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string naming(const std::filesystem::path& existing, const std::filesystem::path& name) {
    return "cannot give " + existing.string() + " the name " + name.string();
}

// The errors of a hard link that a copy gets round: no links on this file system or between these
// volumes, the file's link limit, or a link the kernel refuses to a file of another user.
bool copyInstead(int error) {
    return error == EXDEV || error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP ||
           error == ENOSYS;
}

// Writes a copy of `existing` beside `name` and puts it in place as `inUse` says.
void copyToName(const std::filesystem::path& existing, const std::filesystem::path& name, NameInUse inUse) {
    const int from = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) failToName(errno, naming(existing, name));
    try {
        FileReplacement copy(name);
        std::array<char, kCopyChunkBytes> chunk{};
        for (;;) {
            const ssize_t count = ::read(from, chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) failToName(errno, naming(existing, name));
            if (count == 0) break;
            copy.write(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
        }
        copy.finish();
        if (inUse == NameInUse::replace)
            copy.publish();
        else if (!copy.publishWithoutReplacing())
            failToName(EEXIST, naming(existing, name));
    } catch (...) {
        ::close(from);
        throw;
    }
    ::close(from);
}

// A hard link named `name`, or the error; a link made under a temporary name is renamed over `name`.
int linkToName(const std::filesystem::path& existing, const std::filesystem::path& name, NameInUse inUse) {
    // Flags 0: a symbolic link is linked as itself, never followed.
    if (inUse == NameInUse::refuse)
        return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(), 0) == 0 ? 0 : errno;
    const std::filesystem::path temporary = temporaryPathFor(name);
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, temporary.c_str(), 0) != 0) return errno;
    const int renamed = ::rename(temporary.c_str(), name.c_str()) == 0 ? 0 : errno;
    // A name that is the same file already leaves the rename nothing to do: the temporary name stays.
    ::unlink(temporary.c_str());
    if (renamed != 0) failToName(renamed, naming(existing, name));
    return 0;
}

} // namespace

void addFileName(const std::filesystem::path& existing, const std::filesystem::path& name, NameInUse inUse) {
    const int error = linkToName(existing, name, inUse);
    if (error != 0 && !copyInstead(error)) failToName(error, naming(existing, name));
    if (error != 0) copyToName(existing, name, inUse);
    reportReplacementStep(ReplacementStep::backedUp);
}

void setReplacementStepObserver(ReplacementStepObserver observer) {
    stepObserver.store(observer);
}

void reportReplacementStep(ReplacementStep step) {
    if (const ReplacementStepObserver observer = stepObserver.load()) observer(step);
}

} // namespace platform
