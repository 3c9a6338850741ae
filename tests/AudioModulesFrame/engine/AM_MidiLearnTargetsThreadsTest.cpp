// The learn targets' hand-over from the editor to the thread that delivers the MIDI, with both sides running
// at once. Run under ThreadSanitizer as well.
#include "AudioModulesFrame/engine/AM_MidiLearnTargets.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Every round the editor starts a learn of `perRound` consecutive targets (one start, then adds), each round
// above the last; the taking side takes whatever waits. Whatever the timing, the targets taken are strictly
// increasing and consecutive within each set (no older target after a newer one, no set mixed from two
// rounds, none taken twice), and the last round's last target is taken in the end (nothing lost).
void expectOrderedAndComplete(int32_t perRound) {
    constexpr int32_t kRounds = 20000;
    AM_MidiLearnTargets targets;
    std::atomic<bool> done{false};
    std::string fault;
    int32_t lastTaken = -1;
    std::thread taker([&] {
        for (;;) {
            const bool finished = done.load();
            if (const AM_MidiLearnTargets::Set* set = targets.take()) {
                for (int32_t i = 0; i < set->count && fault.empty(); ++i) {
                    const int32_t target = set->targets[i];
                    if (target <= lastTaken || (i > 0 && target != set->targets[i - 1] + 1))
                        fault = "took " + std::to_string(target) + " after " + std::to_string(lastTaken);
                    lastTaken = target;
                }
            }
            if (finished && !targets.anyWaiting()) return;
        }
    });
    for (int32_t round = 0; round < kRounds; ++round) {
        targets.start(round * perRound);
        for (int32_t k = 1; k < perRound; ++k)
            targets.add(round * perRound + k);
    }
    done = true;
    taker.join();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(lastTaken, kRounds * perRound - 1);
    EXPECT_EQ(targets.waitingCount(), 0);
}

} // namespace

TEST(MidiLearnTargetsThreads, TakenTargetsAreNeverStaleMixedOrLost) {
    for (int32_t perRound : {1, 3}) {
        SCOPED_TRACE(perRound);
        expectOrderedAndComplete(perRound);
    }
}

// On one thread: a start replaces the waiting set, adds stop at eight, a negative start withdraws, and an add
// after the set was taken starts a new one.
TEST(MidiLearnTargetsThreads, StartAddAndTakeOnOneThread) {
    AM_MidiLearnTargets targets;
    EXPECT_EQ(targets.take(), nullptr);
    targets.start(5);
    for (int32_t t = 10; t < 20; ++t)
        targets.add(t);
    EXPECT_EQ(targets.waitingCount(), kMaxMidiLearnTargets);
    EXPECT_EQ(targets.waitingTarget(1), 10);
    targets.start(-1);
    EXPECT_EQ(targets.waitingCount(), 0);
    EXPECT_EQ(targets.take(), nullptr);
    targets.start(7);
    const AM_MidiLearnTargets::Set* set = targets.take();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 1);
    EXPECT_EQ(set->targets[0], 7);
    EXPECT_EQ(targets.take(), nullptr) << "taken once";
    targets.add(8);
    set = targets.take();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 1) << "the learned set is not added to";
    EXPECT_EQ(set->targets[0], 8);
}
