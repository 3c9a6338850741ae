#pragma once

#include <cstddef>

// The framework's tracked allocator. Each block carries the file and line of its request; a table of live
// blocks lets a free find stray pointers, and a report at process exit compares allocations with frees.
// [any thread] Not for the audio thread: a call takes the table's lock and the system allocator.
namespace AM_STD {

// 16-byte aligned memory of at least `size` bytes, not cleared; null (and a log line) for size 0.
// Running out of memory is an assertion failure, which throws.
void* memAlloc(unsigned size, const char* file, int line);

// 16-byte aligned memory of at least `size` bytes, every byte zero; null (and a log line) for size 0.
// Blocks of 16 KiB and more come straight from the kernel (platform::mapFreshPages), which hands out pages
// zeroed on their first touch: neither cleared nor touched here, so their pages become resident only
// where they are touched or made resident (memMakeResident). Running out of memory as memAlloc.
void* memAllocZeroed(std::size_t size, const char* file, int line);

// Makes the first `size` bytes of the block `p` from memAllocZeroed resident, so that the first writes and
// reads there take no page fault, without changing them: one system call for all their pages, which costs
// a small part of a page fault per page. Where the kernel cannot populate pages (Linux before
// 5.14), a zero is written into each page: then the bytes must still be zero, and no other thread may
// touch them meanwhile.
void memMakeResident(void* p, std::size_t size);

// Releases a block from memAlloc or memAllocZeroed; `file` and `line` name the call site of the free. Null is
// logged and ignored; a block the table does not know is logged and released all the same.
void memFree(void* p, const char* file, int line);

} // namespace AM_STD

// The process-wide bookkeeping behind memAlloc and memFree.
class AM_MemoryRecord {
public:
    static constexpr int kTableSize = 10000;

    // Logs how many allocations were made against the frees seen and stops tracking; blocks freed after
    // this are reported as late frees. Runs by itself at process exit.
    static void closeDown();

    // Blocks allocated but not yet freed.
    static int outstanding();
};

#define AM_MEM_ALLOC(size) AM_STD::memAlloc((size), __FILE__, __LINE__)
#define AM_MEM_ALLOC_ZEROED(size) AM_STD::memAllocZeroed((size), __FILE__, __LINE__)
#define AM_MEM_FREE(p) AM_STD::memFree((p), __FILE__, __LINE__)
