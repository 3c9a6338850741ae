// Tags set by the rules of their groups on a real library: the database, the preset files' headers (byte
// for byte) and the engine's meta texts of the current preset.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/MetaLibraryRig.h"

namespace {

const AM_Tags::TagGroup& groupNamed(const AM_Tags::Description& catalogue, const char* name) {
    const AM_Tags::TagGroup* group = catalogue.findGroupByName(name, AM_Tags::compareExactly);
    if (group == nullptr) throw std::runtime_error(std::string("no tag group ") + name);
    return *group;
}

std::vector<int64_t> tagsHeld(MetaLibrary& library, const std::string& relative) {
    std::vector<int64_t> held;
    for (const auto& [group, tags] : library.impl().presetRows().getPresetMeta(library.id(relative)).tags)
        held.insert(held.end(), tags.begin(), tags.end());
    std::sort(held.begin(), held.end());
    return held;
}

TEST(ModulePresetListTags, SettingATagFollowsTheRulesOfItsGroupAndKeepsFileAndMetaTextsInStep) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    const AM_Tags::Description& catalogue = library.catalogue();
    ASSERT_TRUE(catalogue.displaysGroups);
    const AM_Tags::TagGroup& character = groupNamed(catalogue, "Character");
    ASSERT_EQ(character.mode, 1) << "the pair group";
    const AM_Tags::TagGroup& echo = groupNamed(catalogue, "Echo");
    ASSERT_GE(echo.tags.size(), 3u);
    const int64_t generic = echo.lowTagID;
    const int64_t tape = echo.tags[1].tagID;
    const int64_t slap = echo.tags[2].tagID;
    const int64_t even = character.lowTagID + character.lowTagID % 2;
    const int64_t feature = groupNamed(catalogue, "Features").lowTagID;

    library.makeCurrent("Tags/p1.h2p");
    EXPECT_FALSE(list.tags().setPresetTag(library.id("Tags/sound.nksf"), tape, 2)) << "only native presets";
    const std::string nksBefore = MetaLibrary::bytes(library.file("Tags/sound.nksf"));

    const struct {
        int64_t tag;
        std::vector<int64_t> held;
    } steps[] = {
        {tape, {tape}},
        {slap, {tape, slap}},
        {generic, {generic}}, // the generic tag stands alone in its sub-group
        {tape, {tape}},       // and a specific one replaces it
        {even, {tape, even}}, // a pair's partner is replaced
        {even + 1, {tape, even + 1}},
        {feature, {tape, feature, even + 1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(catalogue.getTagName(step.tag, 1));
        EXPECT_TRUE(list.tags().setPresetTag(library.id("Tags/p1.h2p"), step.tag, 2));
        std::vector<int64_t> expected = step.held;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tagsHeld(library, "Tags/p1.h2p"), expected);
        EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/p1.h2p")), library.rewritten("Tags/p1.h2p"));
        // A sub-group's tags lie outside its top-level group's own range: the group is found through its
        // parent.
        const auto topOf = [&catalogue](int64_t tag) -> const AM_Tags::TagGroup* {
            const AM_Tags::TagGroup* group = catalogue.findGroupForTag(tag);
            for (const auto& each : catalogue.groups)
                if (group->parentID && each->tagGroupID == *group->parentID) return each.get();
            return group;
        };
        const auto joined = [&](const AM_Tags::TagGroup& top) {
            std::vector<int64_t> names;
            for (const int64_t tag : step.held)
                if (topOf(tag) == &top) names.push_back(tag);
            return catalogue.joinTagNames(names);
        };
        EXPECT_EQ(library.rig.coreTexts["MetaCat"], joined(groupNamed(catalogue, "Categories")));
        EXPECT_EQ(library.rig.coreTexts["MetaCha"], joined(character));
        EXPECT_EQ(library.rig.coreTexts["MetaF"], joined(groupNamed(catalogue, "Features")));
    }
    EXPECT_EQ(library.rig.coreTexts["MetaCha"], catalogue.getTagName(even + 1, 1));
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/sound.nksf")), nksBefore);

    // What the header carries survives a new reading of the file.
    const int64_t p1 = library.id("Tags/p1.h2p");
    library.impl().presetRows().removeTagsInRange(p1, 0, std::numeric_limits<int64_t>::max());
    list.metaValues().reindexPreset(p1, library.file("Tags/p1.h2p"));
    EXPECT_EQ(tagsHeld(library, "Tags/p1.h2p"), (std::vector<int64_t>{tape, feature, even + 1}));

    EXPECT_EQ(
        list.tags().removeTagRangeFromPresets({library.file("Tags/p1.h2p"), library.file("Tags/ours.fxp")},
                                              echo.lowTagID, echo.highTagID, true),
        1);
    EXPECT_EQ(tagsHeld(library, "Tags/p1.h2p"), (std::vector<int64_t>{feature, even + 1}));
    EXPECT_EQ(library.rig.coreTexts["MetaCat"], "");
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/p1.h2p")), library.rewritten("Tags/p1.h2p"));
}

TEST(ModulePresetListTags, TaggingSeveralPresetsReportsThoseAtTheCategoryLimit) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    const AM_Tags::Description& catalogue = library.catalogue();
    // Ten category tags that leave a tag of another sub-group free, none of them that sub-group's generic.
    std::vector<int64_t> ten;
    const AM_Tags::TagGroup* spare = nullptr;
    for (const AM_Tags::TagGroup* sub : catalogue.getSubGroups(groupNamed(catalogue, "Categories"))) {
        if (ten.size() + sub->tags.size() > 10 && spare == nullptr) {
            spare = sub;
            continue;
        }
        for (const AM_Tags::Tag& tag : sub->tags)
            if (ten.size() < 10) ten.push_back(tag.tagID);
    }
    ASSERT_EQ(ten.size(), 10u);
    ASSERT_NE(spare, nullptr);
    const int64_t tag = spare->tags.back().tagID;
    for (const char* full : {"Tags/p2.h2p", "Tags/p3.h2p"})
        for (const int64_t each : ten)
            ASSERT_TRUE(library.impl().presetRows().addTag(library.id(full), each));
    const std::string fxpBefore = MetaLibrary::bytes(library.file("Tags/ours.fxp"));
    const std::string p2Before = MetaLibrary::bytes(library.file("Tags/p2.h2p"));

    const std::vector<std::filesystem::path> paths{library.file("Tags/p1.h2p"), library.file("Tags/p2.h2p"),
                                                   library.file("Tags/p3.h2p"),
                                                   library.file("Tags/ours.fxp")};
    EXPECT_EQ(library.list->tags().setTagOnPresets(paths, tag), 3);
    EXPECT_EQ(library.rig.boxes,
              std::vector<std::string>{
                  "Tag could not be set.|Some presets exceeded maximum number of category tags."});
    EXPECT_TRUE(library.impl().presetRows().hasTag(library.id("Tags/p1.h2p"), tag));
    EXPECT_FALSE(library.impl().presetRows().hasTag(library.id("Tags/p2.h2p"), tag));
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/p1.h2p")), library.rewritten("Tags/p1.h2p"));
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/p2.h2p")), p2Before);
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/ours.fxp")), fxpBefore);
    EXPECT_EQ(library.list->tags().countPresetsWithTag(paths, tag), 1);

    library.rig.boxes.clear();
    EXPECT_EQ(library.list->tags().setTagOnPresets({library.file("Tags/p2.h2p")}, tag), 1);
    EXPECT_EQ(
        library.rig.boxes,
        std::vector<std::string>{"Tag could not be set.|Preset exceeded maximum number of category tags."});
}

} // namespace

// A shipped preset and a write-protected file keep their bytes, whichever way they are tagged: the tag
// lives in the database (and in the engine's texts of the current preset); a writable file of the user
// gets its header.
TEST(ModulePresetListTags, ShippedAndWriteProtectedPresetsKeepTheirBytesAndTheDatabaseTheTags) {
    namespace fs = std::filesystem;
    PresetLibraryRig rig;
    for (const char* text : {"MetaCat", "MetaF", "MetaCha", "MetaB"})
        rig.coreTexts[text] = "";
    const fs::path shipped = rig.data / "FactoryPresets/Wendelgram/Bank/Shipped.h2p";
    const fs::path locked = rig.data / "Presets/Wendelgram/Mine/Locked.h2p";
    const fs::path mine = rig.data / "Presets/Wendelgram/Mine/Open.h2p";
    for (const fs::path& file : {shipped, locked, mine})
        rig.writePreset(fs::relative(file, rig.data));
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    const AM_Tags::TagGroup& features = groupNamed(impl.tagCatalogue(), "Features");
    const int64_t first = features.tags[0].tagID;
    const int64_t second = features.tags[1].tagID;
    const auto id = [&impl](const fs::path& file) {
        return impl.presetRows().getPresetID(file).value_or(-1);
    };
    const std::string before = MetaLibrary::bytes(mine);

    for (const fs::path& file : {shipped, locked, mine}) {
        SCOPED_TRACE(file.filename().string());
        list->loadPresetFile(file);
        EXPECT_TRUE(list->tags().setPresetTag(id(file), first, 2)) << "the tagger's click";
        EXPECT_EQ(list->tags().setTagOnPresets({file}, second), 1) << "a drop on a tag folder";
        EXPECT_TRUE(impl.presetRows().hasTag(id(file), first));
        EXPECT_TRUE(impl.presetRows().hasTag(id(file), second));
        EXPECT_EQ(rig.coreTexts["MetaF"], impl.tagCatalogue().joinTagNames({first, second}));
        EXPECT_EQ(list->tags().removeTagRangeFromPresets({file}, second, second, true), 1);
        EXPECT_FALSE(impl.presetRows().hasTag(id(file), second));
        const std::string now = MetaLibrary::bytes(file);
        if (file == mine)
            EXPECT_EQ(now, AM_Presets::buildMetaHeader(impl.presetRows().getPresetMeta(id(file)),
                                                       impl.tagCatalogue()) +
                               "#AM=Wendelgram\n#cm=main\n");
        else
            EXPECT_EQ(now, before) << "the file as it was written";
    }
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::owner_write, fs::perms::none);
}

// A full rescan (the folder menu's Refresh, or a rescan that reads every file) writes every row anew from
// the files: the tags only the database holds (on shipped and write-protected presets) stay with a file
// that did not change since, and a file changed since (here a writable one whose header lost its tag
// elsewhere) has the tags its header says.
TEST(ModulePresetListTags, TagsHeldByTheDatabaseOnlySurviveRefreshAndFullRescans) {
    namespace fs = std::filesystem;
    PresetLibraryRig rig;
    const fs::path shipped = rig.data / "FactoryPresets/Wendelgram/Bank/Shipped.h2p";
    const fs::path locked = rig.data / "Presets/Wendelgram/Mine/Locked.h2p";
    const fs::path mine = rig.data / "Presets/Wendelgram/Mine/Open.h2p";
    for (const fs::path& file : {shipped, locked, mine})
        rig.writePreset(fs::relative(file, rig.data));
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    const AM_Tags::TagGroup& features = groupNamed(impl.tagCatalogue(), "Features");
    const int64_t tag = features.tags[0].tagID;
    const auto id = [&impl](const fs::path& file) {
        return impl.presetRows().getPresetID(file).value_or(-1);
    };
    for (const fs::path& file : {shipped, locked, mine})
        ASSERT_EQ(list->tags().setTagOnPresets({file}, tag), 1);
    const std::string shippedBytes = MetaLibrary::bytes(shipped);

    const auto rescan = [&](const std::function<void()>& start) {
        start();
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (impl.isScanRunning() && std::chrono::steady_clock::now() < until)
            list->onTimer();
        return PresetLibraryRig::tickUntilReady(*list);
    };
    const std::pair<const char*, std::function<void()>> fullRescans[] = {
        {"Refresh", [&] { list->refreshLibrary(); }},
        {"full rescan", [&] { ASSERT_TRUE(impl.startRescan(false)); }},
    };
    for (const auto& [name, start] : fullRescans) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rescan(start));
        for (const fs::path& file : {shipped, locked, mine}) {
            EXPECT_TRUE(impl.presetRows().hasTag(id(file), tag)) << file.filename();
            EXPECT_EQ(MetaLibrary::bytes(shipped), shippedBytes);
        }
    }

    // Written elsewhere without the tag (a second later: a new modification time on any file system).
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::ofstream(mine, std::ios::binary | std::ios::trunc)
        << "/*@Meta\nAuthor:\n'B'\n*/\n#AM=Wendelgram\n#cm=main\n";
    ASSERT_TRUE(rescan([&] { list->refreshLibrary(); }));
    EXPECT_FALSE(impl.presetRows().hasTag(id(mine), tag)) << "the header changed since says no tag";
    EXPECT_TRUE(impl.presetRows().hasTag(id(shipped), tag));
    EXPECT_TRUE(impl.presetRows().hasTag(id(locked), tag));
}

// The engine reads a preset's tag texts from its file's header; the tags only the database holds (a
// shipped preset keeps its bytes) are shown as well whenever the preset becomes current again: clicked in
// the list, chosen as a file, or named by the host after it loaded the preset itself.
TEST(ModulePresetListTags, APresetBecomingCurrentShowsTheTagsOfItsHeaderAndOfTheDatabase) {
    namespace fs = std::filesystem;
    PresetLibraryRig rig;
    const fs::path shipped = rig.data / "FactoryPresets/Wendelgram/Bank/Shipped.h2p";
    const fs::path other = rig.data / "Presets/Wendelgram/Mine/Other.h2p";
    fs::create_directories(shipped.parent_path());
    std::ofstream(shipped, std::ios::binary)
        << "/*@Meta\nAuthor:\n'A'\nFeatures:\n'Guitar'\n*/\n#AM=Wendelgram\n#cm=main\n";
    rig.writePreset(fs::relative(other, rig.data));
    // What the engine's reading of each file's header leaves in its texts.
    const auto engineReads = [&rig](const std::string& features) {
        rig.coreTexts["MetaCat"] = "";
        rig.coreTexts["MetaF"] = features;
        rig.coreTexts["MetaCha"] = "";
    };
    engineReads("");
    rig.duringLoad = [&] { engineReads(rig.journal.back() == "load Shipped.h2p" ? "Guitar" : ""); };
    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    const AM_Tags::Description& catalogue = impl.tagCatalogue();
    const auto tagNamed = [&catalogue](const char* group, const std::string& tag) {
        for (const AM_Tags::Tag& each : groupNamed(catalogue, group).tags)
            if (each.name == tag) return each.tagID;
        throw std::runtime_error("no tag " + tag);
    };
    const int64_t guitar = tagNamed("Features", "Guitar");
    const int64_t keys = tagNamed("Features", "Keys");
    const int64_t slapback = tagNamed("Echo", "Slapback");
    const int64_t warm = tagNamed("Character", "Warm");
    const int64_t id = impl.presetRows().getPresetID(shipped).value_or(-1);
    ASSERT_TRUE(impl.presetRows().hasTag(id, guitar)) << "the header's tag";
    const std::string bytes = MetaLibrary::bytes(shipped);

    list->loadPresetFile(shipped);
    for (const int64_t tag : {keys, slapback, warm})
        ASSERT_TRUE(list->tags().setPresetTag(id, tag, 2));
    ASSERT_EQ(MetaLibrary::bytes(shipped), bytes);

    const std::pair<const char*, std::function<void()>> ways[] = {
        {"chosen as a file", [&] { list->loadPresetFile(shipped); }},
        {"clicked in the list",
         [&] {
             list->showFolder(list->getRootFolder()->findFolderByPath("\\Factory\\Bank", false), false);
             PresetListItem* item = list->findPresetItem(shipped);
             ASSERT_NE(item, nullptr);
             list->loadPreset(*item);
         }},
        {"named by the host",
         [&] {
             engineReads("Guitar");
             rig.coreTexts["PFold"] = "\\Factory\\Bank";
             list->setCurrentPreset("Shipped", "h2p");
         }},
    };
    for (const auto& [way, makeCurrent] : ways) {
        SCOPED_TRACE(way);
        list->loadPresetFile(other);
        ASSERT_EQ(rig.coreTexts["MetaF"], "");
        makeCurrent();
        ASSERT_EQ(list->getCurrentPresetId(), id);
        EXPECT_EQ(rig.coreTexts["MetaF"], catalogue.joinTagNames({guitar, keys}));
        EXPECT_EQ(rig.coreTexts["MetaCat"], catalogue.joinTagNames({slapback}));
        EXPECT_EQ(rig.coreTexts["MetaCha"], catalogue.joinTagNames({warm}));
    }
}

// The folder menu's Refresh over a library where nothing changed writes nothing to the library's file or
// its journal (a full rescan wrote every row, tens of MiB at 50,000 presets); a file written anew elsewhere
// meanwhile, its folder's listing the same, is read again, and alone.
TEST(ModulePresetListTags, ARefreshWritesNothingForFilesThatDidNotChange) {
    namespace fs = std::filesystem;
    PresetLibraryRig rig;
    for (int i = 0; i < 40; ++i)
        rig.writePreset("Presets/Wendelgram/Set " + std::to_string(i / 10) + "/P" + std::to_string(i) +
                        ".h2p");
    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    const auto refresh = [&] {
        list->refreshLibrary();
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (impl.isScanRunning() && std::chrono::steady_clock::now() < until)
            list->onTimer();
        return PresetLibraryRig::tickUntilReady(*list);
    };
    const fs::path journal = rig.databaseFile().string() + "-wal";
    const auto journalBytes = [&] { return fs::exists(journal) ? fs::file_size(journal) : 0u; };
    ASSERT_TRUE(refresh()); // what the first start left to do out of the way
    const std::string file = MetaLibrary::bytes(rig.databaseFile());
    const auto journalBefore = journalBytes();

    ASSERT_TRUE(refresh());
    EXPECT_EQ(journalBytes(), journalBefore) << "nothing written through the journal";
    EXPECT_TRUE(MetaLibrary::bytes(rig.databaseFile()) == file) << "the file as it was";
    EXPECT_EQ(impl.lastScanTimings().files, 0u) << "no file read";

    // The same bytes under a new time: the folder's listing of names and types would not tell.
    const fs::path rewritten = rig.placed("Presets/Wendelgram/Set 2/P21.h2p");
    const auto time = fs::last_write_time(rewritten);
    const std::string bytes = MetaLibrary::bytes(rewritten);
    std::ofstream(rewritten, std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(rewritten, time + std::chrono::seconds(5));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(impl.lastScanTimings().files, 1u);
}
