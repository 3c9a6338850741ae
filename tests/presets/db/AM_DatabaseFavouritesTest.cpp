#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "presets/db/DatabaseSeamsRig.h"
#include "support/LogCapture.h"

namespace {

// A preset's one mark is replaced, removed, or refused when the "Favourites" group has no such mark; each
// change raises "dbcc".
TEST(AM_DatabaseFavourites, APresetHasAtMostOneMark) {
    LogCapture log;
    DatabaseSeamsRig rig;
    rig.loadProductTags();
    const std::int64_t id = rig.rows.addPresetFile(rig.writePreset("A.h2p", "")).first;
    const std::int64_t counter = rig.count("SELECT dbcc FROM globals;");

    EXPECT_TRUE(rig.favourites.setMark(rig.connection, id, 2));
    EXPECT_TRUE(rig.favourites.setMark(rig.connection, id, 0));
    EXPECT_EQ(rig.favourites.markOf(id), std::optional<std::int64_t>(0));
    EXPECT_EQ(rig.count("SELECT count(*) FROM tagMap WHERE tagID < 10000;"), 1);
    EXPECT_FALSE(rig.favourites.setMark(rig.connection, id, 10000)) << "no such mark";
    EXPECT_TRUE(rig.favourites.setMark(rig.connection, id, -1));
    EXPECT_EQ(rig.favourites.markOf(id), std::nullopt);
    EXPECT_EQ(rig.count("SELECT dbcc FROM globals;"), counter + 3);
}

// The marks outlive a full rescan, which deletes every row: they are dumped by folder, name and type, and
// given back to the presets found so again, under their new IDs. No dump is made while a scan runs.
TEST(AM_DatabaseFavourites, TheDumpGivesTheMarksBackAfterEveryRowWasReplaced) {
    LogCapture log;
    DatabaseSeamsRig rig;
    rig.loadProductTags();
    const std::int64_t a = rig.rows.addPresetFile(rig.writePreset("Pads/A.h2p", "")).first;
    const std::int64_t b = rig.rows.addPresetFile(rig.writePreset("B.h2p", "")).first;
    ASSERT_TRUE(rig.favourites.setMark(rig.connection, a, 3));
    ASSERT_TRUE(rig.favourites.setMark(rig.connection, b, 0));

    {
        std::promise<void> locked;
        std::promise<void> release;
        std::thread scan([&] {
            const std::lock_guard<std::mutex> guard(rig.scanMutex);
            locked.set_value();
            release.get_future().wait();
        });
        locked.get_future().wait();
        EXPECT_FALSE(rig.favourites.dump(false)) << "the scan holds the lock";
        release.set_value();
        scan.join();
    }
    ASSERT_TRUE(rig.favourites.dump(false));

    AM_Sqlite::execute(rig.connection, "DELETE FROM tagMap; DELETE FROM presets;");
    const std::int64_t newB = rig.rows.addPresetFile(rig.presets / "B.h2p").first;
    const std::int64_t newA = rig.rows.addPresetFile(rig.presets / "Pads" / "A.h2p").first;
    ASSERT_NE(newA, a);
    EXPECT_TRUE(rig.favourites.restoreFromDump(rig.connection, false));
    EXPECT_EQ(rig.favourites.markOf(newA), std::optional<std::int64_t>(3));
    EXPECT_EQ(rig.favourites.markOf(newB), std::optional<std::int64_t>(0));
    rig.favourites.clearDump(rig.connection, false);
    EXPECT_EQ(rig.count("SELECT count(*) FROM favDump;"), 0);
}

// A favourites file carries the marks to another library by folder, name and type; one of another
// product changes nothing.
TEST(AM_DatabaseFavourites, AFavouritesFileCarriesTheMarksOfItsProductOnly) {
    LogCapture log;
    DatabaseSeamsRig rig;
    rig.loadProductTags();
    const std::int64_t a = rig.rows.addPresetFile(rig.writePreset("Pads/A.h2p", "")).first;
    const std::int64_t b = rig.rows.addPresetFile(rig.writePreset("B.h2p", "")).first;
    ASSERT_TRUE(rig.favourites.setMark(rig.connection, a, 1));
    ASSERT_TRUE(rig.favourites.setMark(rig.connection, b, 2));
    const auto file = rig.folder / "marks.json";
    ASSERT_TRUE(rig.favourites.writeFile(file, "Maker", "Main", "Sub", std::nullopt));

    rig.favourites.removeMarks(std::nullopt);
    EXPECT_EQ(rig.favourites.markOf(a), std::nullopt);

    const auto foreign = rig.favourites.readFile(file, "Maker", "Other", "Sub", std::nullopt, std::nullopt);
    EXPECT_TRUE(foreign.error.has_value());
    EXPECT_EQ(rig.favourites.markOf(a), std::nullopt);

    const auto read = rig.favourites.readFile(file, "Maker", "Main", "Sub", std::nullopt, std::nullopt);
    EXPECT_FALSE(read.error.has_value());
    EXPECT_EQ(read.added, 2);
    EXPECT_EQ(rig.favourites.markOf(a), std::optional<std::int64_t>(1));
    EXPECT_EQ(rig.favourites.markOf(b), std::optional<std::int64_t>(2));
}

} // namespace
