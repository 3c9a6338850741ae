#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Whether every page that [start, start + bytes) overlaps is resident, as mincore reports it: memory the
// audio thread may write without taking a page fault. Ask before reading the bytes, which would map pages
// the reads reach.
inline bool pagesResident(const void* start, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> states((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, states.data()) != 0) return false;
    return std::all_of(states.begin(), states.end(), [](unsigned char state) { return (state & 1) != 0; });
}
