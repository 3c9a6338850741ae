/*
 * Maps, populates and unmaps private anonymous memory; callers keep the byte count, since nothing
 * here records it.
 */
#include "platform/posix/FreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; the C library's headers may be older than the kernel
#endif

namespace platform {

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* mapFreshPages(std::size_t bytes) {
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void unmapFreshPages(void* start, std::size_t bytes) {
    munmap(start, bytes);
}

bool populateFreshPages(void* start, std::size_t bytes) {
    if (bytes == 0) return true;
    const std::uintptr_t page = pageSize();
    // Widens the range to whole pages, as madvise needs an aligned start; the mask relies on a
    // power-of-two page size. With 4096-byte pages, start 5000 and 4000 bytes become 4096 to
    // 12288.
    const auto first = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
}

} // namespace platform
