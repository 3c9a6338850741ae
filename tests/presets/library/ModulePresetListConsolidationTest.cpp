// Consolidation of a real library's headers in slices, and favourites files imported into its marks.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/MetaLibraryRig.h"
#include "presets/library/PresetConsolidation.h"
#include "support/LogCapture.h"

namespace {

// Gives three rows a value their files lack, then follows one run from collecting, through a
// single slice, to the writing on the ticks, and compares the files at each stage.
TEST(ModulePresetListConsolidation, AFolderAndItsParentAreWrittenOncePerPresetInSlicesOfTheTicks) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    // The files the rig wrote do not contain "Vault", so finding it in p1 at the end shows that
    // the row's value reached the disk.
    for (const char* preset : {"Tags/p1.h2p", "Tags/p2.h2p", "Bob/q1.h2p"})
        library.impl().presetRows().setPresetField(library.id(preset), 7, "Vault");
    // The ".fxp" and the NKS preset lie in the same folder but must come through unchanged. p1's
    // bytes are kept to tell collecting apart from writing.
    const std::string fxpBefore = MetaLibrary::bytes(library.file("Tags/ours.fxp"));
    const std::string nksBefore = MetaLibrary::bytes(library.file("Tags/sound.nksf"));
    const std::string p1Before = MetaLibrary::bytes(library.file("Tags/p1.h2p"));
    // "Tags" lies below "Local", so its presets can be reached from both folders handed to the
    // run.
    PresetFolder* local = list.getRootFolder()->findFolderByPath("\\Local", false);
    PresetFolder* tags = list.getRootFolder()->findFolderByPath("\\Local\\Tags", false);
    ASSERT_TRUE(local != nullptr && tags != nullptr);

    // This list shares the first list's database, so the refused start cannot be put down to a
    // missing one.
    ModulePresetList module(&library.rig, "Wendelgram", "Module", "m", PresetListKind::module);
    module.attachDatabase(list.getDatabase());
    module.getConsolidation().start({tags});
    EXPECT_FALSE(module.getConsolidation().isRunning()) << "only the list \"Presets\" consolidates";

    LogCapture log;
    // Time enough to collect everything in the call, also on a busy machine.
    list.getConsolidation().start({tags, local}, std::chrono::seconds(60));
    // "Tags" gives p1, p2 and p3; "Local" meets these again and adds q1 and a1, so 3 + 2 = 5. The
    // ".fxp" and the NKS preset are not counted.
    EXPECT_TRUE(log.contains("Found 5 presets to consolidate in ")) << "p1, p2, p3, q1 and a1, each once";
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/p1.h2p")), p1Before) << "collected, not yet written";
    // A slice without time hands one header on; the ticks write the rest.
    EXPECT_TRUE(list.getConsolidation().continueFor(std::chrono::steady_clock::duration::zero()));
    // The deadline keeps a run that never ends from hanging the test; the check after the loop
    // then fails instead.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (list.getConsolidation().isRunning() && std::chrono::steady_clock::now() < until) {
        list.onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(list.getConsolidation().isRunning());
    EXPECT_TRUE(log.contains("Finished consolidating in "));
    for (const char* preset : {"Tags/p1.h2p", "Tags/p2.h2p", "Tags/p3.h2p", "Bob/q1.h2p", "Ann/a1.h2p"}) {
        SCOPED_TRACE(preset);
        // The expected text is the header built from the row plus the rig's fixed body, so a body
        // changed by even one byte fails here too.
        EXPECT_EQ(MetaLibrary::bytes(library.file(preset)), library.rewritten(preset));
    }
    // Both sides of the comparison above depend on the same row, so this search shows separately
    // that the edited value is in the file.
    EXPECT_NE(MetaLibrary::bytes(library.file("Tags/p1.h2p")).find("Vault"), std::string::npos);
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/ours.fxp")), fxpBefore);
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/sound.nksf")), nksBefore);
}

// Slices without time collect one folder or one preset each; the tree rebuilt between two of them (a
// folder read in part among the folders that went) is followed by the folders' paths.
TEST(ModulePresetListConsolidation, CollectingRunsInSlicesAndFollowsATreeRebuiltMeanwhile) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    PresetFolder* local = list.getRootFolder()->findFolderByPath("\\Local", false);
    ASSERT_NE(local, nullptr);
    constexpr auto kNoTime = std::chrono::steady_clock::duration::zero();

    LogCapture log;
    // With no time to spend, the start and the one slice after it take a step each, which leaves
    // the collecting unfinished when the tree is rebuilt.
    list.getConsolidation().start({local}, kNoTime);
    EXPECT_TRUE(list.getConsolidation().continueFor(kNoTime));
    EXPECT_FALSE(log.contains("Found ")) << "\\Local and one preset below it collected so far";
    // The folders the run was given go away here. `local` must not be used after this line, and
    // the run has to find its place again by path.
    list.rebuildFolderTree();
    // The loop also stops when the run ends without the message, so a run lost in the rebuild
    // fails the next check rather than looping for ever.
    while (list.getConsolidation().isRunning() && !log.contains("Found "))
        list.getConsolidation().continueFor(kNoTime);
    // The preset collected before the rebuild is neither lost nor counted a second time.
    EXPECT_TRUE(log.contains("Found 5 presets to consolidate in ")) << "p1, p2, p3, q1 and a1, each once";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (list.getConsolidation().isRunning() && std::chrono::steady_clock::now() < until) {
        list.onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(list.getConsolidation().isRunning());
    for (const char* preset : {"Tags/p1.h2p", "Tags/p2.h2p", "Tags/p3.h2p", "Bob/q1.h2p", "Ann/a1.h2p"}) {
        SCOPED_TRACE(preset);
        EXPECT_EQ(MetaLibrary::bytes(library.file(preset)), library.rewritten(preset));
    }
}

// The marks of the presets p1, p2, p3 and q1 (-1 for none).
std::vector<int> marksOf(MetaLibrary& library) {
    std::vector<int> marks;
    for (const char* preset : {"Tags/p1.h2p", "Tags/p2.h2p", "Tags/p3.h2p", "Bob/q1.h2p"})
        marks.push_back(
            static_cast<int>(library.impl().favouriteMarks().markOf(library.id(preset)).value_or(-1)));
    return marks;
}

// Uses the same preset order as marksOf, so a position means the same preset in both. `marks` may
// hold at most four entries, as its index also reads `presets`. A -1 leaves the preset without a
// mark.
void setMarks(MetaLibrary& library, const std::vector<int>& marks) {
    const char* presets[] = {"Tags/p1.h2p", "Tags/p2.h2p", "Tags/p3.h2p", "Bob/q1.h2p"};
    for (std::size_t i = 0; i < marks.size(); ++i)
        library.impl().favouriteMarks().setMark(library.impl().writeConnection(), library.id(presets[i]),
                                                marks[i]);
}

// Writes two files from one set of marks, then imports each file over a different set, so that a
// replaced mark and a kept one can be told apart.
TEST(ModulePresetListConsolidation, AFavouritesImportReplacesTheChosenMarksAndABadFileNone) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    const auto ours = library.rig.home.path() / "ours.ziv-fav";
    const auto theirs = library.rig.home.path() / "theirs.ziv-fav";
    const auto broken = library.rig.home.path() / "broken.ziv-fav";
    // These marks must be in place before the files are written, since they are what the export
    // takes up.
    setMarks(library, {1, 1, -1, -1});
    ASSERT_TRUE(library.impl().favouriteMarks().writeFile(ours, "ZIVO", "Wendelgram", "Wendelgram", 1));
    ASSERT_TRUE(library.impl().favouriteMarks().writeFile(theirs, "ZIVO", "Other", "Other", std::nullopt));
    // The JSON object breaks off after its first member, so the file cannot be parsed as a whole.
    std::ofstream(broken) << "{\"file_type\": \"favourites\", ";
    // Each of the four values differs from the exported {1, 1, -1, -1}, so a preset an import
    // wrongly left alone shows up.
    const std::vector<int> before{-1, 2, 1, 3};

    // From {-1, 2, 1, 3}, importing into mark 3 alone takes it from q1 and gives it to p1 and p2,
    // while p3 keeps its 1: {3, 3, 1, -1}. Importing all marks restores the file's own {1, 1, -1,
    // -1}. A rejected file leaves the starting marks.
    const struct {
        const char* name;
        std::filesystem::path file;
        bool singleMark;
        std::vector<int> after;
        bool reported;
    } cases[] = {
        {"one mark replaced", ours, true, {3, 3, 1, -1}, false},
        {"all marks replaced", ours, false, {1, 1, -1, -1}, false},
        {"another product's file", theirs, false, before, true},
        {"a file cut short", broken, true, before, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have changed the marks and left a box, so both are reset for each
        // case.
        setMarks(library, before);
        library.rig.boxes.clear();
        list.importFavouritesFile(c.file, true, 3, c.singleMark);
        EXPECT_EQ(marksOf(library), c.after);
        // This has to be an ASSERT, because boxes[0] is read below.
        ASSERT_EQ(library.rig.boxes.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_TRUE(library.rig.boxes[0].starts_with("Error during importing Favourites file|"));
        }
    }
}

} // namespace
