/*
 * Allocates 16-byte aligned memory from the C heap and frees it; zero bytes give null.
 */
#include "AudioModulesFrame/AM_MemoryRecord.h"

#include <cstdlib>

namespace AM_STD {

void* memAlloc(unsigned size, const char*, int) {
    return size == 0 ? nullptr : std::aligned_alloc(16, (size + 15u) & ~15u);
}

void memFree(void* p, const char*, int) {
    std::free(p);
}

} // namespace AM_STD
