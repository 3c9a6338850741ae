/*
 * Checks who hears of an edit to a preset library and how often. Edits go through a real list, and
 * a recorder registered with both the database and the library's notifier notes what reaches it,
 * so an edit told on both routes shows up as two entries. A second list of the same library must
 * then be asked to refresh by a write of the first. The last test needs no library: it runs a bare
 * notifier with listeners that come and go during a round.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_DatabaseUpdatesDelegate.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/PresetLibraryNotifier.h"
#include "presets/library/PresetLibraryRig.h"

namespace {

// Another list of the library as far as what it hears goes: a delegate of the database and a listener of
// the library's notifier, each call noted by its name.
struct HeardByAnotherList : AM_Presets::DatabaseUpdatesDelegate, PresetLibraryNotifier::Listener {
    // Left without a note, as are detachDatabase and contentInstalled, so such a call during an
    // edit does not fail a case.
    void databaseStateChanged(AM_Presets::Database&, int, int) override {}
    void presetsChanged(AM_Presets::Database&) override { heard.push_back("presets"); }
    void foldersChanged(AM_Presets::Database&) override { heard.push_back("folders"); }
    void folderCacheChanged(AM_Presets::Database&, bool) override { heard.push_back("folderCache"); }
    void tagsChanged(AM_Presets::Database&) override { heard.push_back("tags"); }
    // Notes a bare "field", whereas the notifier's counterpart appends the number. The expected
    // "field 1" and "field 4" can therefore only come from the notifier.
    void presetFieldChanged(AM_Presets::Database&, int) override { heard.push_back("field"); }
    void searchesChanged(AM_Presets::Database&) override { heard.push_back("searches"); }
    void searchItemsChanged(AM_Presets::Database&) override { heard.push_back("searchItems"); }
    void detachDatabase(AM_Presets::Database&) override {}
    void contentInstalled(AM_Presets::Database&) override {}
    // Uses the same word as the delegate's presetsChanged, so that hearing of one edit by both
    // routes gives two equal entries and fails the comparison.
    void libraryPresetsChanged() override { heard.push_back("presets"); }
    void libraryFoldersChanged() override { heard.push_back("folders"); }
    void libraryFolderCacheChanged(bool) override { heard.push_back("folderCache"); }
    void libraryTagsChanged() override { heard.push_back("tags"); }
    void libraryPresetFieldChanged(int field) override { heard.push_back("field " + std::to_string(field)); }
    std::vector<std::string> heard;
};

TEST(PresetLibraryNotifier, AnotherListHearsEachChangeOfTheLibraryOnce) {
    StartedPresetLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    const std::shared_ptr<AM_Presets::Database> database = list.getDatabase();
    const std::shared_ptr<PresetLibraryNotifier> notifier =
        AM_PresetManager::getInstance().notifierOf(*database);
    HeardByAnotherList other;
    database->getImpl().addUpdatesDelegate(other);
    notifier->add(other);
    // The rename case dereferences what findPresetItem returns, so the folder with Pad.h2p has to
    // be shown first.
    list.showFolder(library.folder("\\Local\\Pads"), false);
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    const int64_t warm = impl.tagCatalogue().findTagsByPath("Character:Warm", AM_Tags::compareExactly).at(0);
    const int64_t pad = *impl.presetRows().getPresetID(library.file("Pads/Pad.h2p"));

    // The cases run in order on one library. The rename comes last because it takes away the name
    // Pad.h2p, by which its preset is looked up.
    const struct {
        const char* change;
        std::function<bool()> make;
        std::vector<std::string> heard;
    } cases[] = {
        {"a tag added", [&] { return list.tags().addPresetTag(pad, warm, 2); }, {"tags"}},
        {"an author set",
         [&] { return list.metaValues().setMetaField({library.file("Pads/Soft.h2p")}, 1, "Ann") == 1; },
         {"field 1"}},
        {"a favourite mark",
         [&] { return list.setFavouriteMarkOfPaths({library.file("Bass")}, 1) == 1; },
         {"tags"}},
        {"a rename",
         [&] {
             return list.fileOps().renamePreset(*list.findPresetItem(library.file("Pads/Pad.h2p")), "Airy");
         },
         {"field 4"}},
    };
    for (const auto& c : cases) {
        // Drops what showing the folder or the case before left behind. The whole list is compared
        // below, so an extra, repeated or reordered call fails too.
        other.heard.clear();
        ASSERT_TRUE(c.make()) << c.change;
        EXPECT_EQ(other.heard, c.heard) << c.change;
    }

    // The recorder is a local declared after the library and is destroyed before it, so both
    // registrations have to end here.
    notifier->remove(other);
    database->getImpl().removeUpdatesDelegate(other);
}

TEST(PresetLibraryNotifier, AListOfAnotherEditorOfTheLibraryHearsWhatThisOneWrote) {
    StartedPresetLibrary library;
    ASSERT_TRUE(library.ready);
    std::unique_ptr<ModulePresetList> other = library.rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*other));
    ASSERT_EQ(other->getDatabase(), library.list->getDatabase()) << "one database per library";
    // Takes any request left from opening, so that the one found below stems from the write. The
    // other list is not ticked in between: the request must be there as soon as setMetaField
    // returns.
    other->takeRefreshRequest();
    ASSERT_EQ(library.list->metaValues().setMetaField({library.file("Pads/Pad.h2p")}, 1, "Ann"), 1);
    EXPECT_TRUE(other->takeRefreshRequest());
}

TEST(PresetLibraryNotifier, AListThatLeavesWhileTheLibraryIsToldIsNotToldMore) {
    PresetLibraryNotifier notifier;
    struct Leaving : PresetLibraryNotifier::Listener {
        // Removes another listener from inside the notifier's own round, the moment at which a
        // plain walk over the listeners would go wrong.
        void libraryPresetsChanged() override {
            ++told;
            if (leaving != nullptr) notifier->remove(*leaving);
        }
        void libraryFoldersChanged() override {}
        void libraryFolderCacheChanged(bool) override {}
        void libraryTagsChanged() override {}
        void libraryPresetFieldChanged(int) override {}
        PresetLibraryNotifier* notifier = nullptr;
        // Null in second and third, so only first removes anyone.
        Leaving* leaving = nullptr;
        int told = 0;
    } first, second, third;
    first.notifier = &notifier;
    first.leaving = &second;
    // The order matters: first must have its turn before second to remove it in time. Adding first
    // again must change nothing, or it would be told twice.
    for (Leaving* listener : {&first, &second, &third, &first})
        notifier.add(*listener);
    // Leaves the counts at 1, 0 and 1. Third's count also shows that removing second mid-round
    // does not make the notifier skip the one after it.
    notifier.tell([](PresetLibraryNotifier::Listener& list) { list.libraryPresetsChanged(); });
    EXPECT_EQ(first.told, 1) << "added once";
    EXPECT_EQ(second.told, 0) << "removed by the first before its turn";
    EXPECT_EQ(third.told, 1);
    // First is told again, reaching 2, and asks once more to remove second, which is already gone;
    // the notifier has to accept that. Third is passed as the caller and stays at 1.
    notifier.tell([](PresetLibraryNotifier::Listener& list) { list.libraryPresetsChanged(); }, &third);
    EXPECT_EQ(first.told, 2);
    EXPECT_EQ(third.told, 1) << "the caller is left out";
}

} // namespace
