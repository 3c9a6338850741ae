#pragma once

#include <cstddef>

// The framework's tracked allocator. Each block carries the file and line of its request; a table of live
// blocks lets a free find stray pointers, and a report at process exit compares allocations with frees.
// [any thread] Not for the audio thread: a call takes the table's lock and the system allocator.
namespace AM_STD {

// 16-byte aligned memory of at least `size` bytes, not cleared; null (and a log line) for size 0.
// Running out of memory is an assertion failure, which throws.
void* memAlloc(unsigned size, const char* file, int line);

// Releases a block from memAlloc; `file` and `line` name the call site of the free. Null is logged and
// ignored; a block the table does not know is logged and released all the same.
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
#define AM_MEM_FREE(p) AM_STD::memFree((p), __FILE__, __LINE__)
