#include "AudioModulesFrame/core/AM_MemoryRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FreshPages.h"

namespace {

enum class Tracking { never, on, closed };

// A block mapped from the kernel: the user's bytes start its mapping and its tag is kept here instead of in
// front of them, so that nothing writes into its pages before its owner does. Where pages are dear the first
// write to a page costs more than everything else a start-up does with it, and many such blocks (a MIDI
// queue's buffers, the delay lines of host channels that are not connected) wait long for their first write
// or never get one.
struct MappedBlock {
    std::size_t mapped; // the mapping's length
    const char* element;
    int line;
};

// Plain zero-initialised state, so allocations made by other static initialisers find it ready.
struct Record {
    std::mutex lock;
    Tracking tracking = Tracking::never;
    void* table[AM_MemoryRecord::kTableSize] = {};
    int ring = 0;
    int32_t allocations = 0;
    int32_t frees = 0;
    int32_t outstanding = 0;
    // Made with the first mapped block, deleted with the last.
    std::unordered_map<void*, MappedBlock>* mappedBlocks = nullptr;
};

constinit Record record;

// Directly before the user pointer of a block from the system allocator: where the whole block starts and
// the requested size, the last two words before the user's bytes.
struct Header {
    void* blockStart;
    std::size_t size;
};

// Zeroed blocks from this size on are mapped from the kernel: below it a mapping's page rounding and
// system calls cost more than the page faults of a cleared block.
constexpr std::size_t kSmallestMappedBlock = 16 * 1024;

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

// The mapped block `user` starts; null for every other pointer. Under record.lock.
const MappedBlock* mappedBlockAt(void* user) {
    if (record.mappedBlocks == nullptr) return nullptr;
    const auto found = record.mappedBlocks->find(user);
    return found == record.mappedBlocks->end() ? nullptr : &found->second;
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
    if (!(n < 5 || n % 100 == 0 || (n < 100 && n % 10 == 0))) return;
    const auto address = static_cast<unsigned>(reinterpret_cast<uintptr_t>(user));
    if (const MappedBlock* mapped = mappedBlockAt(user))
        AM_STD::debugPrintf("%d late free %X - %s-%d", n, address, mapped->element, mapped->line);
    else
        AM_STD::debugPrintf("%d late free %X - %s", n, address,
                            static_cast<const char*>(headerOf(user)->blockStart));
}

// Counts and records the new block `user`. Under record.lock.
void countBlock(void* user) {
    ++record.outstanding;
    if (record.tracking == Tracking::never) {
        std::memset(record.table, 0, sizeof record.table);
        record.ring = 0;
        record.tracking = Tracking::on;
    }
    ++record.allocations;
    recordBlock(user);
}

// Runs the report when the library is unloaded or the process exits.
struct CloseDownAtExit {
    ~CloseDownAtExit() { AM_MemoryRecord::closeDown(); }
} closeDownAtExit;

// Where the block of a request for `size` bytes from `file`, `line` is laid out: the tag "file-line", the
// header, then the user's bytes at the next 16-byte boundary.
struct BlockLayout {
    const char* element;
    char lineText[16];
    std::size_t elementLength;
    int lineLength;
    std::size_t blockSize;

    BlockLayout(std::size_t size, const char* file, int line)
        : element(lastPathElement(file)), elementLength(std::strlen(element)),
          lineLength(std::snprintf(lineText, sizeof lineText, "%d", line)),
          blockSize((size + elementLength + lineLength + kBlockOverhead + kAlign - 1) & ~(kAlign - 1)) {}

    // Writes the tag and the header into `block` and records it; returns the user pointer.
    void* place(char* block, std::size_t size) const {
        std::memcpy(block, element, elementLength);
        block[elementLength] = '-';
        std::memcpy(block + elementLength + 1, lineText, lineLength + 1);
        const std::size_t tagLength = elementLength + 1 + lineLength;
        const uintptr_t firstFree = reinterpret_cast<uintptr_t>(block) + tagLength + 1 + sizeof(Header);
        void* user = reinterpret_cast<void*>((firstFree + kAlign - 1) & ~(kAlign - 1));
        *headerOf(user) = {block, size};
        std::lock_guard guard(record.lock);
        countBlock(user);
        return user;
    }
};

} // namespace

namespace AM_STD {

void* memAlloc(unsigned size, const char* file, int line) {
    if (size == 0) {
        debugPrintf("Allocating 0 bytes in %s - %d", file, line);
        return nullptr;
    }
    const BlockLayout layout(size, file, line);
    char* block = static_cast<char*>(std::aligned_alloc(kAlign, layout.blockSize));
    AM_ASSERT(block != nullptr, "Out of Memory?");
    return layout.place(block, size);
}

void* memAllocZeroed(std::size_t size, const char* file, int line) {
    if (size == 0) {
        debugPrintf("Allocating 0 bytes in %s - %d", file, line);
        return nullptr;
    }
    const BlockLayout layout(size, file, line);
    if (layout.blockSize < kSmallestMappedBlock) {
        char* block = static_cast<char*>(std::aligned_alloc(kAlign, layout.blockSize));
        AM_ASSERT(block != nullptr, "Out of Memory?");
        void* user = layout.place(block, size);
        std::memset(user, 0, size);
        return user;
    }
    void* user = platform::mapFreshPages(size);
    AM_ASSERT(user != nullptr, "Out of Memory?");
    std::lock_guard guard(record.lock);
    if (record.mappedBlocks == nullptr) record.mappedBlocks = new std::unordered_map<void*, MappedBlock>;
    record.mappedBlocks->emplace(user, MappedBlock{size, layout.element, line});
    countBlock(user);
    return user;
}

void memMakeResident(void* p, std::size_t size) {
    if (p == nullptr || size == 0) return;
    {
        std::lock_guard guard(record.lock);
        if (mappedBlockAt(p) == nullptr) return;
    }
    if (platform::populateFreshPages(p, size)) return;
    // A kernel that cannot populate pages: a write of zero into each page faults it in, and the bytes
    // hold zero already.
    auto* bytes = static_cast<volatile unsigned char*>(p);
    const std::size_t page = platform::pageSize();
    for (std::size_t i = 0; i < size; i += page)
        bytes[i] = 0;
    bytes[size - 1] = 0;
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
    if (const MappedBlock* mapped = mappedBlockAt(p)) {
        platform::unmapFreshPages(p, mapped->mapped);
        record.mappedBlocks->erase(p);
        // Gone with the last mapped block: a host that unloads the plug-in unloads this code with it, and a
        // table kept past that would be lost at every unload.
        if (record.mappedBlocks->empty()) {
            delete record.mappedBlocks;
            record.mappedBlocks = nullptr;
        }
        return;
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
