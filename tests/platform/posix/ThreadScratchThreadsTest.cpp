/*
 * Has several threads ask for their scratch memory at once and compares addresses, contents and
 * the number of living copies. The barrier makes the copies live at the same time, so equal
 * addresses would mean sharing and not memory used again.
 */
#include "platform/posix/ThreadScratch.h"

#include <atomic>
#include <barrier>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Work memory that counts its living copies.
struct ScratchProbe {
    // Atomic, because the threads build and destroy their copies at the same time.
    ScratchProbe() { ++alive; }
    ~ScratchProbe() { --alive; }
    ScratchProbe(const ScratchProbe&) = delete;
    ScratchProbe& operator=(const ScratchProbe&) = delete;
    int owner = -1;
    static inline std::atomic<int> alive{0};
};

using Probes = platform::ThreadScratch<ScratchProbe>;

} // namespace

TEST(ThreadScratchThreads, EachThreadHasItsOwnWhichGoesWhenTheThreadEnds) {
    ScratchProbe& main = Probes::mine();
    EXPECT_EQ(&Probes::mine(), &main) << "reused from call to call";
    // Taken after the calling thread's copy was made, so that one is included.
    const int aliveBefore = ScratchProbe::alive;
    constexpr int kThreads = 4;
    std::barrier written(kThreads);
    std::vector<ScratchProbe*> seen(kThreads);
    std::vector<int> ownersAfterAllWrote(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ScratchProbe& mine = Probes::mine();
            // Each thread writes its own element of a vector sized beforehand, so no lock is
            // needed.
            seen[i] = &mine;
            mine.owner = i;
            // Every thread has written into its own before any looks again: shared memory would show it.
            written.arrive_and_wait();
            ownersAfterAllWrote[i] = Probes::mine().owner;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(ownersAfterAllWrote[i], i);
    std::set<ScratchProbe*> distinct(seen.begin(), seen.end());
    distinct.insert(&main);
    // Four workers and the calling thread make five addresses.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads + 1));
    EXPECT_EQ(ScratchProbe::alive, aliveBefore) << "each ended thread's copy went with it";
    EXPECT_EQ(&Probes::mine(), &main) << "the calling thread's stays";
}
