// Helpers that the parameter manager's source files share: tracked arrays and bounded text copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

namespace paraman {

// Supplies zero-filled arrays from the tracked allocator, their release, and text copies that end
// in a zero byte.
constexpr int32_t fixedLocal(AM_ParaMan::Fixed which) {
    return static_cast<int32_t>(which);
}

template <class T> T* allocArray(int32_t count) {
    if (count <= 0) return nullptr;
    void* memory = AM_MEM_ALLOC(static_cast<unsigned>(sizeof(T) * static_cast<std::size_t>(count)));
    std::memset(memory, 0, sizeof(T) * static_cast<std::size_t>(count));
    return static_cast<T*>(memory);
}

// Nulls the caller's pointer too, so freeing twice does nothing.
template <class T> void freeArray(T*& pointer) {
    if (pointer != nullptr) AM_MEM_FREE(pointer);
    pointer = nullptr;
}

// size must be at least 1; with size 8 a ten-character text keeps its first seven, and null gives
// an empty text.
inline void copyText(char* target, std::size_t size, const char* text) {
    const std::size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    if (length > 0) std::memcpy(target, text, length);
    target[length] = '\0';
}

} // namespace paraman
