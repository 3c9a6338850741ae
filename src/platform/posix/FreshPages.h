#pragma once

#include <cstddef>

// Memory mapped straight from the kernel, for large buffers that must start out zero: the kernel hands out
// every page zeroed when it is first touched, so such a buffer needs no clearing, and a page nobody touches
// costs no memory. [not the audio thread] Each call is a system call.
namespace platform {

// The size of a page in bytes.
std::size_t pageSize();

// `bytes` (more than 0) of fresh memory, every byte zero, readable and writable, starting at a page
// boundary; none of it resident yet. Null when the kernel refuses.
void* mapFreshPages(std::size_t bytes);

// Returns a mapping of mapFreshPages; `bytes` as it was asked for.
void unmapFreshPages(void* start, std::size_t bytes);

// Makes the pages that overlap [start, start + bytes) of such a mapping resident and writable without
// changing what they hold, in one call rather than a page fault per page (MADV_POPULATE_WRITE); another
// thread may meanwhile read and write them. False where the kernel cannot (Linux before 5.14).
bool populateFreshPages(void* start, std::size_t bytes);

} // namespace platform
