// The preset library started after an update, over the data folders an older install kept its database in
// (inside the plug-in's bundle, and ~/.vst/Wendelgram.data beside the VST 2.4 plug-in) and the user content
// folder: every database's favourites and tags are in the library the editor shows.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "platform/posix/ModulePath.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/PresetLibraryRig.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCarriedPlaceNames[] = {"New", "Bundle", "Vst2"};
constexpr int kNewPlace = 0;
constexpr int kBundlePlace = 1;
constexpr int kVst2Place = 2;

struct CarriedPlaces {
    explicit CarriedPlaces(PresetLibraryRig& editor) : editor(editor) {
        TempHome::makeDataFolder(vst2);
        std::ofstream(editor.home.path() / ".vst/Wendelgram.so") << "library";
        editor.writePreset("FactoryPresets/Wendelgram/Dub/Tape.h2p");
        editor.writePreset("FactoryPresets/Wendelgram/Dub/Spin.h2p");
    }

    // The folder that holds the place's own folders (UserPresets, PresetDatabase).
    fs::path root(int place) const {
        return place == kNewPlace ? editor.home.userContent() : place == kBundlePlace ? editor.data : vst2;
    }
    fs::path ownPreset(int place) const {
        return root(place) / "UserPresets/Wendelgram" / (std::string(kCarriedPlaceNames[place]) + " Own.h2p");
    }
    fs::path factory(const char* name) const {
        return editor.data / "FactoryPresets/Wendelgram/Dub" / (std::string(name) + ".h2p");
    }
    static int ownMark(int place) { return 1 + place; }
    static int tapeMark(int place) { return 4 + place; }

    // The place's database as its install left it, changed last `age` ago: its own preset marked, the factory
    // preset Tape marked, the factory preset Spin tagged with a tag of its own (Character `place`).
    void makeDatabase(int place, std::chrono::hours age) {
        fs::create_directories(ownPreset(place).parent_path());
        std::ofstream(ownPreset(place), std::ios::binary)
            << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
        const fs::path file = root(place) / "PresetDatabase/Wendelgram_Presets.presetsdb";
        fs::create_directories(file.parent_path());
        {
            auto database = AM_Presets::Database::create(file);
            database->getImpl().addRootFolder("\\User", root(place) / "UserPresets/Wendelgram");
            database->getImpl().addRootFolder("\\Factory", editor.data / "FactoryPresets/Wendelgram");
            AM_Presets::DatabaseImpl& impl = database->getImpl();
            ASSERT_TRUE(impl.open(editor.data / "Data/Wendelgram_Presets.tags",
                                  editor.data / "Data/Wendelgram.nksmap", {}));
            ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
            ASSERT_TRUE(impl.favouriteMarks().setMark(
                impl.writeConnection(), *impl.presetRows().getPresetID(ownPreset(place)), ownMark(place)));
            ASSERT_TRUE(impl.favouriteMarks().setMark(
                impl.writeConnection(), *impl.presetRows().getPresetID(factory("Tape")), tapeMark(place)));
            tags[place] = impl.tagCatalogue()
                              .findGroupByName("Character", AM_Tags::compareExactly)
                              ->tags.at(static_cast<std::size_t>(place))
                              .tagID;
            ASSERT_TRUE(
                impl.presetRows().addTag(*impl.presetRows().getPresetID(factory("Spin")), tags[place]));
        }
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    }

    // The carry-over of an older place, as its plug-in's first lookup of a user folder does it.
    void carryOver(int place) const {
        platform::setModulePathOverride(place == kVst2Place ? editor.home.path() / ".vst/Wendelgram.so"
                                                            : editor.home.pluginFolder() / "Wendelgram.so");
        EXPECT_TRUE(SFindDirectory(AM_FolderType::kPresetDatabase, 0, "ZIVO", "Wendelgram", "Wendelgram",
                                   AM_LookupMode::kCreate));
        platform::setModulePathOverride(editor.home.pluginFolder() / "Wendelgram.so");
    }

    PresetLibraryRig& editor;
    fs::path vst2 = editor.home.path() / ".vst/Wendelgram.data";
    std::int64_t tags[3] = {};
};

} // namespace

// Databases of the new place and of both older places, in every combination with an older one, each of
// them the one changed last, two older places carried in both orders: each place's own favourite, the tag
// each gave a factory preset and the mark of the database changed last on a factory preset all three mark
// are in the library once it is ready; one notice tells of the merge where two or more databases met, none
// otherwise; no older database stays unread beside the library's.
TEST(AM_PresetLibraryCarryOver, FavouritesAndTagsOfEveryPlaceAreInTheLibrary) {
    const std::vector<std::vector<int>> combinations = {{kBundlePlace},
                                                        {kVst2Place},
                                                        {kBundlePlace, kVst2Place},
                                                        {kNewPlace, kBundlePlace},
                                                        {kNewPlace, kVst2Place},
                                                        {kNewPlace, kBundlePlace, kVst2Place}};
    for (const std::vector<int>& present : combinations) {
        for (const int newest : present) {
            const bool bothOlder = present.size() - (present.front() == kNewPlace ? 1 : 0) == 2;
            for (const bool vst2First : bothOlder ? std::vector{false, true} : std::vector{false}) {
                std::string trace = "newest " + std::string(kCarriedPlaceNames[newest]) +
                                    (vst2First ? ", VST 2.4 first" : "");
                for (const int place : present)
                    trace += std::string(", ") + kCarriedPlaceNames[place];
                SCOPED_TRACE(trace);
                PresetLibraryRig editor;
                CarriedPlaces places(editor);
                for (const int place : present)
                    places.makeDatabase(place, std::chrono::hours(place == newest ? 1 : 5 + place));
                for (const int place : vst2First ? std::vector{kVst2Place, kBundlePlace}
                                                 : std::vector{kBundlePlace, kVst2Place})
                    places.carryOver(place);

                auto list = editor.create("Presets", "main");
                ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
                AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
                // The merge reads the older files on a thread of its own and writes over several ticks;
                // the tick after it ended shows its box.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                for (int tick = 0;
                     tick < 3 || (impl.isMergingCarried() && std::chrono::steady_clock::now() < until);
                     ++tick) {
                    list->onTimer();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                list->onTimer();

                for (const int place : present) {
                    SCOPED_TRACE(kCarriedPlaceNames[place]);
                    const auto own = impl.presetRows().getPresetID(places.ownPreset(kNewPlace).parent_path() /
                                                                   places.ownPreset(place).filename());
                    ASSERT_TRUE(own);
                    EXPECT_EQ(impl.favouriteMarks().markOf(*own), CarriedPlaces::ownMark(place));
                    EXPECT_TRUE(impl.presetRows().hasTag(
                        *impl.presetRows().getPresetID(places.factory("Spin")), places.tags[place]));
                }
                EXPECT_EQ(
                    impl.favouriteMarks().markOf(*impl.presetRows().getPresetID(places.factory("Tape"))),
                    CarriedPlaces::tapeMark(newest));
                int merges = 0;
                for (const std::string& box : editor.boxes)
                    merges +=
                        box.starts_with("Your Presets|") && box.find("were merged") != std::string::npos;
                EXPECT_EQ(merges, present.size() > 1 ? 1 : 0);
                const fs::path folder = editor.home.userContent() / "PresetDatabase";
                EXPECT_EQ(AM_DataFolder::carriedBeside(folder / "Wendelgram_Presets.presetsdb"),
                          std::vector<fs::path>{});
            }
        }
    }
}

// The other format's library carries its older data folder after this one opened the library (its settings
// meeting those in use): what it merged is shown where the user looks at the library, at the next tick of a
// list, once.
TEST(AM_PresetLibraryCarryOver, WhatALaterCarryOverMergedIsShownAtTheNextTick) {
    PresetLibraryRig editor;
    CarriedPlaces places(editor);
    auto list = editor.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    const std::string prefs = "com.zivo.Wendelgram.Preferences.txt";
    for (const auto& [folder, skin] :
         {std::pair{editor.home.userContent(), "Light"}, {places.vst2, "Dark"}}) {
        fs::create_directories(folder / "Support");
        std::ofstream(folder / "Support" / prefs)
            << "V_PROPERTY name='Preference' id='1' value='AllViews:DefaultSkin:" << skin << "'\n";
    }
    fs::last_write_time(editor.home.userContent() / "Support" / prefs,
                        fs::file_time_type::clock::now() - std::chrono::hours(2));
    editor.boxes.clear();
    const auto shown = [&] {
        int boxes = 0;
        for (const std::string& box : editor.boxes)
            boxes += box.starts_with("Your Presets|") &&
                     box.find("preferences from " + places.vst2.string()) != std::string::npos &&
                     box.find("AllViews:DefaultSkin:Light") != std::string::npos;
        return boxes;
    };

    places.carryOver(kVst2Place);
    list->onTimer();
    EXPECT_EQ(shown(), 1);
    list->onTimer();
    EXPECT_EQ(shown(), 1) << "once";
}
