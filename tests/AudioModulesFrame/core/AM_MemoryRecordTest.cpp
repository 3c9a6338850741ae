#include "AudioModulesFrame/core/AM_MemoryRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ResidentPages.h"

namespace {

// The tag sits at the start of the whole block, whose address is the first header word before the data.
const char* tagOf(void* user) {
    return static_cast<const char* const*>(user)[-2];
}

} // namespace

TEST(TrackedMemory, ZeroSizeGivesNullAndOneLogLineWithoutCounting) {
    LogCapture log;
    const int before = AM_MemoryRecord::outstanding();
    EXPECT_EQ(AM_STD::memAlloc(0, "src/Foo.cpp", 7), nullptr);
    EXPECT_EQ(log.text(), "Allocating 0 bytes in src/Foo.cpp - 7\n");
    EXPECT_EQ(AM_MemoryRecord::outstanding(), before);
}

TEST(TrackedMemory, BlocksAreAlignedAndTaggedForEveryNameAndSize) {
    struct Case {
        const char* file;
        int line;
        const char* tag;
    };
    const Case cases[] = {
        {"C:\\src\\AudioModulesFrame\\Foo.cpp", 12, "Foo.cpp-12"},
        {"src/AudioModulesFrame/Foo.cpp", 12, "Foo.cpp-12"},
        {"Bar.cpp", 1, "Bar.cpp-1"},
        {"a/b\\mixed_separators_and_a_much_longer_name.cpp", 123456,
         "mixed_separators_and_a_much_longer_name.cpp-123456"},
        {"", 0, "-0"},
    };
    for (const Case& c : cases) {
        for (unsigned size : {1u, 3u, 15u, 16u, 17u, 100u, 4096u}) {
            void* p = AM_STD::memAlloc(size, c.file, c.line);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.file << " " << size;
            EXPECT_STREQ(tagOf(p), c.tag);
            std::memset(p, 0xAB, size);
            AM_STD::memFree(p, c.file, c.line);
        }
    }
}

// The counts are process-wide and other tests of the same process may hold blocks, so the tests compare
// with what was outstanding before them.
TEST(TrackedMemory, FreesInAnyOrderAreFoundWithoutComplaint) {
    LogCapture log;
    const int before = AM_MemoryRecord::outstanding();
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i)
        blocks.push_back(AM_MEM_ALLOC(32));
    for (int i = 0; i < 50; i += 2)
        AM_MEM_FREE(blocks[i]);
    for (int i = 49; i > 0; i -= 2)
        AM_MEM_FREE(blocks[i]);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(AM_MemoryRecord::outstanding(), before);
}

TEST(TrackedMemory, NullFreeIsLoggedAndIgnored) {
    LogCapture log;
    AM_STD::memFree(nullptr, "Foo.cpp", 3);
    EXPECT_EQ(log.text(), "freeing NULL in Foo.cpp 3\n");
}

TEST(TrackedMemory, FullTableStillAllocatesAndFreesTheUnrecordedBlock) {
    std::vector<void*> live;
    const int room = AM_MemoryRecord::kTableSize - AM_MemoryRecord::outstanding();
    for (int i = 0; i < room; ++i)
        live.push_back(AM_STD::memAlloc(8, "Live.cpp", i));
    LogCapture log;
    void* extra = AM_STD::memAlloc(8, "Extra.cpp", 1);
    ASSERT_NE(extra, nullptr);
    AM_STD::memFree(extra, "Extra.cpp", 2);
    EXPECT_EQ(log.text(), "free on non-existant memory block Extra.cpp\n");

    log.clear();
    for (void* p : live)
        AM_STD::memFree(p, "Live.cpp", 0);
    EXPECT_EQ(log.text(), "") << "every live block stayed recorded";
}

TEST(TrackedMemory, ExitReportThenLateFreesCountDown) {
    // The report switches tracking off for good and counts every allocation of the process, so it runs in
    // a newly started copy of the test program, where no other test allocated before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* a = AM_MEM_ALLOC(10);
            void* b = AM_MEM_ALLOC(20);
            void* c = AM_MEM_ALLOC(30);
            void* mapped = AM_MEM_ALLOC_ZEROED(64 * 1024);
            AM_MEM_FREE(AM_MEM_ALLOC(40));
            LogCapture log;
            AM_MemoryRecord::closeDown();
            AM_MEM_FREE(a);
            AM_MEM_FREE(mapped);
            AM_MEM_FREE(b);
            AM_MEM_FREE(c);
            std::fputs(log.text().c_str(), stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "AM_MemoryRecord closing down with 5 allocations vs 1 freed\n"
        "3 late free [0-9A-F]+ - AM_MemoryRecordTest.cpp-[0-9]+\n"
        "2 late free [0-9A-F]+ - AM_MemoryRecordTest.cpp-[0-9]+\n"
        "1 late free [0-9A-F]+ - AM_MemoryRecordTest.cpp-[0-9]+\n"
        "0 allocations left, all memory purged.\n");
}

// Zeroed blocks, small ones from the system allocator and large ones mapped from the kernel: aligned and
// counted as any block, every byte zero, every page resident once made so, and given back. A small block
// carries its tag in front of it; nothing is written into a mapped one, so none of its pages is resident
// before its owner asks (its tag is kept aside: the late-free report above shows it).
TEST(TrackedMemory, ZeroedBlocksAreZeroAndResidentOnceMadeSoForEverySize) {
    struct Case {
        std::size_t size;
        bool mapped;
    };
    const Case cases[] = {
        {1, false}, {4000, false}, {60 * 1024, true}, {64 * 1024, true}, {(3u << 20) + 5, true}};
    for (const auto [size, mapped] : cases) {
        const int before = AM_MemoryRecord::outstanding();
        void* block = AM_STD::memAllocZeroed(size, "src/Ring.cpp", 9);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        if (mapped)
            EXPECT_FALSE(pagesResident(block, 1)) << size;
        else
            EXPECT_STREQ(tagOf(block), "Ring.cpp-9") << size;
        EXPECT_EQ(AM_MemoryRecord::outstanding(), before + 1) << size;
        AM_STD::memMakeResident(block, size);
        EXPECT_TRUE(pagesResident(block, size)) << size;
        const auto* bytes = static_cast<const unsigned char*>(block);
        EXPECT_TRUE(std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; })) << size;
        static_cast<unsigned char*>(block)[size - 1] = 7;
        AM_MEM_FREE(block);
        EXPECT_EQ(AM_MemoryRecord::outstanding(), before) << size;
    }
}
