/*
 * Lets four threads write their own assignment maps to one shared path and then reads the file
 * back once. Each map has its own channel and its own number of records, so the first record read
 * tells which writer's text survived and how long it must be. A mixture of two texts would show as
 * a foreign channel or a wrong count.
 */
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

// Four maps of different sizes, each written many times over one file from its own thread.
TEST(MidiAssignMapThreads, ConcurrentWritersNeverInterleaveTheirLines) {
    TempFolder folder("assign-threads");
    const auto path = folder / "com.zivo.Wendelgram.midiassign.txt";
    std::vector<std::unique_ptr<MidiAssignMap>> maps;
    // The maps hold 1, 41, 81 and 121 records on channels 1 to 4.
    for (int32_t writer = 0; writer < 4; ++writer) {
        maps.push_back(std::make_unique<MidiAssignMap>());
        std::lock_guard<std::mutex> guard(maps.back()->lock());
        for (int32_t i = 0; i <= writer * 40; ++i) {
            AM_MidiAssign assign;
            assign.channel = static_cast<uint8_t>(writer + 1);
            assign.controller = static_cast<uint8_t>(i % 128);
            maps.back()->append(assign);
        }
    }
    // The counter is shared by all maps, so the test compares it with its earlier value; 4 threads
    // times 25 writes add 100.
    const int32_t before = MidiAssignMap::changeCounter();
    std::vector<std::thread> threads;
    for (auto& map : maps)
        threads.emplace_back([&path, &map] {
            for (int32_t round = 0; round < 25; ++round)
                EXPECT_TRUE(MidiAssignMap::writeMidiAssignFile(path, *map, nullptr));
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(MidiAssignMap::changeCounter(), before + 100);

    // The file is one writer's whole text: every record of one channel, as many as that writer holds.
    MidiAssignMap read;
    ASSERT_TRUE(MidiAssignMap::readMidiAssignFile(path, read, nullptr));
    std::lock_guard<std::mutex> guard(read.lock());
    ASSERT_GT(read.getCount(), 0);
    const int32_t writer = read.at(0).channel - 1;
    EXPECT_EQ(read.getCount(), writer * 40 + 1);
    for (int32_t i = 0; i < read.getCount(); ++i)
        EXPECT_EQ(read.at(i).channel, writer + 1);
    // Nothing but the target may remain in the folder, so a helper file left by a write would fail
    // here.
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"com.zivo.Wendelgram.midiassign.txt"});
}

} // namespace
