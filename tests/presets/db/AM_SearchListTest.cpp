#include "presets/db/AM_SearchList.h"

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/DatabaseStateRecorder.h"
#include "presets/db/PresetDatabaseRig.h"

namespace {

struct SearchListRig {
    SearchListRig() {
        std::filesystem::copy_file(PresetDatabaseRig::productData() / "Wendelgram_PredefinedSearches.json",
                                   rig.folder / "Wendelgram_PredefinedSearches.json");
        reopen();
    }
    void reopen() {
        if (database) database->getImpl().removeUpdatesDelegate(recorder);
        database.reset();
        database = rig.make();
        rig.open(*database, {.profile = false, .scanOnStartup = false, .slow = false});
        PresetDatabaseRig::waitForScan(*database);
        database->getImpl().addUpdatesDelegate(recorder);
    }
    ~SearchListRig() { database->getImpl().removeUpdatesDelegate(recorder); }

    AM_Presets::SearchHistory& history() { return *database->getImpl().searchHistory(); }
    AM_Presets::SavedSearches& saved() { return *database->getImpl().savedSearches(); }

    PresetDatabaseRig rig;
    DatabaseStateRecorder recorder;
    std::shared_ptr<AM_Presets::Database> database;
};

std::vector<std::string> typedTexts(const AM_Presets::SearchList& list) {
    std::vector<std::string> texts;
    for (const auto& item : list.items())
        texts.push_back(item->userInput);
    return texts;
}

std::vector<std::string> names(const AM_Presets::SearchList& list) {
    std::vector<std::string> texts;
    for (const auto& item : list.items())
        texts.push_back(item->name);
    return texts;
}

} // namespace

// At most ten, newest first; a search run again moves to the front instead of standing twice; the table
// holds what the list shows.
TEST(AM_SearchList, TheHistoryKeepsTheTenNewestSearchesOnce) {
    SearchListRig lists;
    auto& history = lists.history();
    for (int i = 0; i < 12; ++i)
        ASSERT_NE(history.addItem("pad " + std::to_string(i), {}, {}), nullptr);
    std::vector<std::string> expected;
    for (int i = 11; i >= 2; --i)
        expected.push_back("pad " + std::to_string(i));
    EXPECT_EQ(typedTexts(history), expected);
    EXPECT_EQ(lists.rig.sqlite("SELECT COUNT(*) FROM searchHistory;"), "10\n");

    // The same search typed differently (extra blanks) is the same search.
    history.addItem("pad 5  ", {}, {});
    EXPECT_EQ(history.items().size(), 10u);
    EXPECT_EQ(history.items().front()->userInput, "pad 5  ");
    EXPECT_EQ(std::count_if(history.items().begin(), history.items().end(),
                            [](const auto& item) { return item->searchString == "pad 5"; }),
              1);
    EXPECT_EQ(lists.rig.sqlite("SELECT COUNT(*) FROM searchHistory WHERE searchString='pad 5';"), "1\n");

    // An empty search stays only while it is the newest.
    history.addItem("", {}, {});
    EXPECT_TRUE(history.items().front()->isEmpty());
    history.addItem("dub", {}, {});
    EXPECT_TRUE(std::none_of(history.items().begin(), history.items().end(),
                             [](const auto& item) { return item->isEmpty(); }));

    lists.reopen();
    EXPECT_EQ(lists.history().items().size(), 10u);
    const int told = lists.recorder.searches;
    EXPECT_TRUE(lists.history().performSpecialEntry("Clear"));
    EXPECT_TRUE(lists.history().items().empty());
    EXPECT_EQ(lists.rig.sqlite("SELECT COUNT(*) FROM searchHistory;"), "0\n");
    EXPECT_GT(lists.recorder.searches, told);
    EXPECT_FALSE(lists.history().performSpecialEntry("Other"));
}

TEST(AM_SearchList, SavedSearchesKeepTheirNamesAndTheLowestFreeID) {
    SearchListRig lists;
    auto& saved = lists.saved();
    saved.clear();
    for (const char* name : {"beta", "Alpha", "gamma", "delta"})
        saved.addItem(std::string("text ") + name, {}, {}, name);
    EXPECT_EQ(names(saved), (std::vector<std::string>{"Alpha", "beta", "delta", "gamma"}));
    saved.removeItem(2);
    EXPECT_EQ(saved.getFreeID(), 2);

    const auto beta = saved.findItem(0);
    ASSERT_NE(beta, nullptr);
    EXPECT_FALSE(saved.renameItem(beta, "a/b"));
    EXPECT_EQ(beta->name, "beta");
    EXPECT_TRUE(saved.renameItem(beta, "Zeta's"));
    EXPECT_EQ(names(saved), (std::vector<std::string>{"Alpha", "delta", "Zeta's"}));

    // The same search twice is kept twice under its names: saved searches are the user's.
    saved.addItem("text Alpha", {}, {}, "Alpha again");
    lists.reopen();
    EXPECT_EQ(names(lists.saved()), (std::vector<std::string>{"Alpha", "Alpha again", "delta", "Zeta's"}));
    EXPECT_EQ(lists.saved().findItem(3)->userInput, "text delta");
}

// A damaged row is skipped with a log line; the others load.
TEST(AM_SearchList, AMalformedIdListSkipsOnlyItsRow) {
    SearchListRig lists;
    lists.saved().clear();
    for (const char* name : {"one", "two", "three"})
        lists.saved().addItem("#Warm", {}, {}, name);
    const std::string warm = lists.rig.sqlite("SELECT tagsIncluded FROM savedSearches WHERE name='one';");
    ASSERT_EQ(lists.rig.sqlite("UPDATE savedSearches SET tagsIncluded='" + warm.substr(0, warm.size() - 1) +
                               ",x' WHERE name='two';"),
              "");
    lists.saved().load();
    EXPECT_EQ(names(lists.saved()), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(lists.saved().items().front()->tagsIncluded, (std::vector<std::int64_t>{std::stoll(warm)}));
}

// The product's predefined searches are installed at the first open, once: one the user deleted does not
// come back, also not after the tags database is rebuilt.
TEST(AM_SearchList, PredefinedSearchesAreInstalledOnce) {
    SearchListRig lists;
    const std::vector<std::string> installed = names(lists.saved());
    EXPECT_EQ(installed, (std::vector<std::string>{"All echoes", "For vocals", "Lo-fi", "Slapback",
                                                   "Spaces and washes", "Tempo rhythms"}));
    const auto& echoes = *lists.saved().items().front();
    EXPECT_EQ(echoes.userInput, "#Echo:any");
    EXPECT_EQ(echoes.allInGroup.size(), 1u);
    EXPECT_EQ(lists.rig.sqlite("SELECT COUNT(*) FROM installedSearches;"), "6\n");

    lists.saved().removeItem(lists.saved().items().front()->ID);
    lists.reopen();
    EXPECT_EQ(lists.saved().items().size(), 5u);

    // A newer tag list rebuilds the tags database with its searches: still nothing comes back.
    std::filesystem::last_write_time(lists.rig.tagList,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    lists.reopen();
    EXPECT_EQ(lists.saved().items().size(), 5u);
    EXPECT_EQ(lists.rig.sqlite("SELECT COUNT(*) FROM installedSearches;"), "6\n");
}

TEST(AM_SearchList, ABadPredefinedSearchesFileLeavesTheTagsDatabaseUsable) {
    PresetDatabaseRig rig;
    std::ofstream(rig.folder / "Wendelgram_PredefinedSearches.json")
        << "{\"predefinedSearches\": [ {\"id\": 1";
    auto database = rig.make();
    rig.open(*database, {.profile = false, .scanOnStartup = false, .slow = false});
    EXPECT_TRUE(database->getImpl().savedSearches()->items().empty());
    EXPECT_NE(database->getImpl().tagCatalogue().findGroupByName("Echo", AM_Tags::compareExactly), nullptr);
}
