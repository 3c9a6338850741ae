// The Makefile's install run into a temporary home over this build, and the shared preset library opened
// as each installed format opens it (its own copy of the tag list and of the factory presets): the tags and
// marks a producer gives factory presets stay on their rows whichever format opens the library next, and
// after the install runs again and writes every factory file anew.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "support/LogCapture.h"
#include "support/RunProgram.h"
#include "support/ScanPatience.h"
#include "support/SqliteShell.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuiltLibrary(WENDELGRAM_VST2_PLUGIN);
const fs::path kCheckout = fs::path(WENDELGRAM_SOURCE_DATA_FOLDER).parent_path().parent_path();
const fs::path kBuild = kBuiltLibrary.parent_path().parent_path();

class InstallFactoryTags : public ::testing::Test {
protected:
    void make(const std::vector<std::string>& targets) {
        std::vector<std::string> args{"--no-print-directory", "-s", "-C", kCheckout.string(), "-o", "build"};
        args.insert(args.end(), targets.begin(), targets.end());
        args.insert(args.end(), {"BUILD_RELEASE=" + kBuild.string(), "HOME=" + home.path().string()});
        const ProgramRun run = runProgram("/usr/bin/make", args);
        ASSERT_EQ(run.status, 0) << "make failed:\n" << run.out << run.err;
    }
    fs::path vst2Data() const { return home.path() / ".vst/Wendelgram.data"; }
    fs::path vst3Data() const {
        return home.path() / ".vst3/Wendelgram.vst3/Contents/x86_64-linux/Wendelgram.data";
    }
    fs::path databaseFile() const {
        return home.userContent() / "PresetDatabase/Wendelgram_Presets.presetsdb";
    }

    // The library as the format installed with the data folder `data` opens it, its start scan ended.
    std::shared_ptr<AM_Presets::Database> open(const fs::path& data) {
        fs::create_directories(databaseFile().parent_path());
        auto database = AM_Presets::Database::create(databaseFile());
        database->addRootFolder("\\Factory", data / "FactoryPresets/Wendelgram");
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        EXPECT_TRUE(impl.open(data / "Data/Wendelgram_Presets.tags", data / "Data/Wendelgram.nksmap", {}));
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (impl.isScanRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        impl.abortScan(); // joins the ended scan
        return database;
    }

    // The tags and marks of the factory preset `name`, by name in the catalogue's order.
    std::string tagsOf(const fs::path& data, const std::string& name) const {
        return sqliteDump(
            databaseFile(),
            "ATTACH '" + (data / "Data/Wendelgram_Presets.tagsdb").string() +
                "' AS t; SELECT group_concat(name, ',') FROM (SELECT t.tags.name FROM tagMap "
                "JOIN presets USING (presetID) JOIN t.tags USING (tagID) WHERE presets.name = '" +
                name + "' ORDER BY tagID);");
    }

    TempHome home;
};

TEST_F(InstallFactoryTags, TagsAndMarksGivenToFactoryPresetsSurviveTheOtherFormatAndAReinstall) {
    make({"install"});
    const std::string tagged = "Ping Pong Dotted";
    std::string expected;
    {
        auto database = open(vst3Data());
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        const auto id = impl.presetRows().getPresetID(vst3Data() / "FactoryPresets/Wendelgram/Stereo" /
                                                      (tagged + ".h2p"));
        ASSERT_TRUE(id);
        const std::string before = tagsOf(vst3Data(), tagged);
        ASSERT_EQ(before.find("Keys"), std::string::npos) << before;
        const auto keys = std::stoll(sqliteDump(vst3Data() / "Data/Wendelgram_Presets.tagsdb",
                                                "SELECT tagID FROM tags WHERE name = 'Keys';"));
        ASSERT_TRUE(impl.presetRows().addTag(*id, keys));
        database->setFavouriteMark(*id, 1);
        expected = tagsOf(vst3Data(), tagged);
        ASSERT_NE(expected.find("Keys"), std::string::npos) << expected;
        ASSERT_NE(expected.find("Favourite 1"), std::string::npos) << expected;
    }
    const auto expectKept = [&](const fs::path& data, const char* when) {
        SCOPED_TRACE(when);
        LogCapture log;
        auto database = open(data);
        EXPECT_EQ(tagsOf(data, tagged), expected);
        EXPECT_EQ(log.text().find("out of sync"), std::string::npos) << log.text();
        EXPECT_EQ(database->getImpl().takeDroppedTagsNotice(), "");
    };
    expectKept(vst2Data(), "the VST 2.4 plug-in opens the library");
    expectKept(vst3Data(), "the VST3 plug-in opens it again");
    // Every factory file and tag list written anew, a second later than before.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    make({"install"});
    expectKept(vst3Data(), "the VST3 plug-in after a reinstall");
    expectKept(vst2Data(), "the VST 2.4 plug-in after a reinstall");
}

} // namespace
