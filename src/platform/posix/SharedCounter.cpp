#include "platform/posix/SharedCounter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

constexpr off_t kCounterFileBytes = sizeof(std::uint64_t);

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free,
              "the processes share the count through the memory itself, never through a lock of one of them");

} // namespace

SharedCounter::~SharedCounter() {
    close();
}

bool SharedCounter::open(const std::filesystem::path& path) {
    close();
    const int file = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (file < 0) return false;
    struct stat status = {};
    // Growing a short file only: another process may have counted in it already. Two that grow it at once
    // both write the same zeros.
    bool usable = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                  (status.st_size >= kCounterFileBytes || ::ftruncate(file, kCounterFileBytes) == 0);
    void* mapped =
        usable ? ::mmap(nullptr, kCounterFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0) : MAP_FAILED;
    ::close(file);
    if (mapped == MAP_FAILED) return false;
    count = static_cast<std::uint64_t*>(mapped);
    return true;
}

void SharedCounter::close() {
    if (count == nullptr) return;
    ::munmap(count, kCounterFileBytes);
    count = nullptr;
}

std::uint64_t SharedCounter::load() const {
    return count != nullptr ? std::atomic_ref<std::uint64_t>(*count).load(std::memory_order_acquire) : 0;
}

std::uint64_t SharedCounter::bump() const {
    return count != nullptr ? std::atomic_ref<std::uint64_t>(*count).fetch_add(1, std::memory_order_acq_rel)
                            : 0;
}

} // namespace platform
