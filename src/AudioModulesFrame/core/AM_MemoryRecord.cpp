#include "AudioModulesFrame/core/AM_MemoryRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

enum class Tracking { never, on, closed };

// Plain zero-initialised state, so allocations made by other static initialisers find it ready.
struct Record {
    std::mutex lock;
    Tracking tracking = Tracking::never;
    void* table[AM_MemoryRecord::kTableSize] = {};
    int ring = 0;
    int32_t allocations = 0;
    int32_t frees = 0;
    int32_t outstanding = 0;
};

constinit Record record;

// Two words directly before the user pointer: where the whole block starts and the requested size.
struct Header {
    void* blockStart;
    std::size_t size;
};

constexpr std::size_t kAlign = 16;
constexpr std::size_t kBlockOverhead = 48;

const char* lastPathElement(const char* file) {
    const char* element = file;
    for (const char* c = file; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') element = c + 1;
    return element;
}

Header* headerOf(void* user) {
    return static_cast<Header*>(user) - 1;
}

const char* tagOf(void* user) {
    return static_cast<const char*>(headerOf(user)->blockStart);
}

int nextSlot(int slot) {
    return slot + 1 == AM_MemoryRecord::kTableSize ? 0 : slot + 1;
}

int previousSlot(int slot) {
    return slot == 0 ? AM_MemoryRecord::kTableSize - 1 : slot - 1;
}

void recordBlock(void* user) {
    int slot = record.ring;
    for (int tries = 0; tries < AM_MemoryRecord::kTableSize; ++tries) {
        slot = nextSlot(slot);
        if (record.table[slot] == nullptr) {
            record.table[slot] = user;
            record.ring = slot;
            return;
        }
    }
}

bool forgetBlock(void* user) {
    for (int tries = 0; tries < AM_MemoryRecord::kTableSize; ++tries) {
        if (record.table[record.ring] == user) {
            record.table[record.ring] = nullptr;
            return true;
        }
        record.ring = previousSlot(record.ring);
    }
    return false;
}

void reportLateFree(void* user) {
    const int n = record.outstanding;
    if (n == 0) {
        AM_STD::debugPrintf("0 allocations left, all memory purged.");
        return;
    }
    if (n < 5 || n % 100 == 0 || (n < 100 && n % 10 == 0))
        AM_STD::debugPrintf("%d late free %X - %s", n,
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(user)), tagOf(user));
}

// Runs the report when the library is unloaded or the process exits.
struct CloseDownAtExit {
    ~CloseDownAtExit() { AM_MemoryRecord::closeDown(); }
} closeDownAtExit;

} // namespace

namespace AM_STD {

void* memAlloc(unsigned size, const char* file, int line) {
    if (size == 0) {
        debugPrintf("Allocating 0 bytes in %s - %d", file, line);
        return nullptr;
    }
    const char* element = lastPathElement(file);
    char lineText[16];
    const int lineLength = std::snprintf(lineText, sizeof lineText, "%d", line);
    const std::size_t elementLength = std::strlen(element);
    const std::size_t tagLength = elementLength + 1 + lineLength;
    const std::size_t blockSize =
        (size + elementLength + lineLength + kBlockOverhead + kAlign - 1) & ~(kAlign - 1);

    std::lock_guard guard(record.lock);
    ++record.outstanding;
    if (record.tracking == Tracking::never) {
        std::memset(record.table, 0, sizeof record.table);
        record.ring = 0;
        record.tracking = Tracking::on;
    }
    char* block = static_cast<char*>(std::aligned_alloc(kAlign, blockSize));
    AM_ASSERT(block != nullptr, "Out of Memory?");

    std::memcpy(block, element, elementLength);
    block[elementLength] = '-';
    std::memcpy(block + elementLength + 1, lineText, lineLength + 1);
    const uintptr_t firstFree = reinterpret_cast<uintptr_t>(block) + tagLength + 1 + sizeof(Header);
    void* user = reinterpret_cast<void*>((firstFree + kAlign - 1) & ~(kAlign - 1));
    *headerOf(user) = {block, size};
    ++record.allocations;
    recordBlock(user);
    return user;
}

void memFree(void* p, const char* file, int line) {
    if (p == nullptr) {
        debugPrintf("freeing NULL in %s %d", file, line);
        return;
    }
    std::lock_guard guard(record.lock);
    --record.outstanding;
    if (record.tracking == Tracking::on) {
        ++record.frees;
        if (!forgetBlock(p)) debugPrintf("free on non-existant memory block %s", file);
    } else {
        reportLateFree(p);
    }
    std::free(headerOf(p)->blockStart);
}

} // namespace AM_STD

void AM_MemoryRecord::closeDown() {
    std::lock_guard guard(record.lock);
    AM_STD::debugPrintf("AM_MemoryRecord closing down with %d allocations vs %d freed", record.allocations,
                        record.frees);
    record.tracking = Tracking::closed;
}

int AM_MemoryRecord::outstanding() {
    std::lock_guard guard(record.lock);
    return record.outstanding;
}
