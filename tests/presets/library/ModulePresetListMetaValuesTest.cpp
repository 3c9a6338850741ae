// Author and bank values renamed, merged, assigned and removed on a real library: the question asked, the
// database, the headers of the ".h2p" files (byte for byte) and the folder paths that follow a value.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/MetaLibraryRig.h"
#include "support/ScriptedDialogProvider.h"

namespace {

// The scripted provider shows a two-option question as an OK/Cancel box: OK picks the first option
// ("Cancel"), Cancel the second ("Merge", "Add").
constexpr platform::DialogAnswer kFirstOption = platform::DialogAnswer::Ok;
constexpr platform::DialogAnswer kSecondOption = platform::DialogAnswer::Cancel;

// A folder of the author branch as the tree has it: a directory-like virtual folder.
class AuthorBranchFolder : public PresetVirtualFolder {
public:
    explicit AuthorBranchFolder(std::string name) : PresetVirtualFolder(std::move(name), std::nullopt) {}
    bool isDirectoryFolder() override { return true; }
};

// This reads the database row, not the file, which is why the tests compare the bytes of the file
// separately.
std::string authorOf(MetaLibrary& library, const std::string& relative) {
    return library.impl().presetRows().getPresetMeta(library.id(relative)).author;
}

// The steps build on each other in one library: Ann to Bob is refused, then merged, then the
// merged Bob becomes Carl. Reordering them changes which presets carry which author.
TEST(ModulePresetListMetaValues, RenamingToAnAuthorThatExistsAsksAndMergeRewritesEveryChangedFile) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    ScriptedDialogProvider dialogs;
    // The bytes are taken before the first rename, so that the refused one can be shown to leave
    // the file untouched.
    const std::string p1Before = MetaLibrary::bytes(library.file("Tags/p1.h2p"));

    dialogs.answers = {kFirstOption};
    EXPECT_FALSE(list.metaValues().renameMetaValue(1, "Ann", "Bob"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Same Author");
    EXPECT_EQ(dialogs.boxes[0].text, "There is already a Author named 'Bob'.\nWhat to do?");
    EXPECT_EQ(authorOf(library, "Tags/p1.h2p"), "Ann") << "Cancel changes nothing";
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/p1.h2p")), p1Before);

    // The same rename is asked again with the other answer. It still finds presets of "Ann",
    // because the refusal left the rows as they were.
    dialogs.answers = {kSecondOption};
    EXPECT_TRUE(list.metaValues().renameMetaValue(1, "Ann", "Bob"));
    for (const char* preset : {"Tags/p1.h2p", "Tags/p2.h2p"}) {
        SCOPED_TRACE(preset);
        EXPECT_EQ(authorOf(library, preset), "Bob");
        EXPECT_EQ(MetaLibrary::bytes(library.file(preset)), library.rewritten(preset));
    }

    // Shown folder "Tags": the presets of "Bob" outside it change as well, files included, so that a
    // full scan cannot bring the old value back.
    list.selectFolder(library.list->getRootFolder()->findFolderByPath("\\Local\\Tags", false));
    // The questions asked above are still recorded. Without clearing them, the check that this
    // rename asks nothing would fail.
    dialogs.boxes.clear();
    EXPECT_TRUE(list.metaValues().renameMetaValue(1, "Bob", "Carl"));
    EXPECT_TRUE(dialogs.boxes.empty()) << "no preset had the new value";
    // q1 lies outside the shown folder and had the author "Bob" on its own account, while p1 and
    // p2 got it through the merge. All three must move on to "Carl".
    for (const char* preset : {"Tags/p1.h2p", "Tags/p2.h2p", "Bob/q1.h2p"}) {
        SCOPED_TRACE(preset);
        EXPECT_EQ(authorOf(library, preset), "Carl");
        EXPECT_EQ(MetaLibrary::bytes(library.file(preset)), library.rewritten(preset));
    }
    // Only the row is set to "Stale" while the file still says "Carl". The two now disagree, so
    // the result after reindexing shows which of them was read.
    library.impl().presetRows().setPresetField(library.id("Bob/q1.h2p"), 1, "Stale");
    list.metaValues().reindexPreset(library.id("Bob/q1.h2p"), library.file("Bob/q1.h2p"));
    EXPECT_EQ(authorOf(library, "Bob/q1.h2p"), "Carl") << "read back from the file";
}

TEST(ModulePresetListMetaValues, OnlyPathsOfTheAuthorBranchFollowARenamedValue) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    // The tree takes ownership of the new folder and hands back a plain pointer, which is used to
    // hang "Ann" below it.
    PresetFolder* branch = list.getRootFolder()->adoptChild(std::make_unique<AuthorBranchFolder>("Author"));
    PresetFolder* ann = branch->adoptChild(std::make_unique<AuthorBranchFolder>("Ann"));
    list.showFolder(list.getRootFolder()->findFolderByPath("\\Local\\Ann", false), false);
    // The file folder is shown first and the virtual one selected after it, so the two paths
    // differ: the display path is in the author branch while the current folder stays under
    // "\Local". Both end in "Ann", so a rename that matched the name alone would change both.
    list.selectFolder(ann);
    ASSERT_EQ(list.getDisplayFolderPath(), "\\Author\\Ann");
    ASSERT_EQ(list.getCurrentFolderPath(), "\\Local\\Ann");

    EXPECT_TRUE(list.metaValues().renameMetaValue(1, "Ann", "Bea"));
    EXPECT_EQ(list.getDisplayFolderPath(), "\\Author\\Bea");
    EXPECT_EQ(list.getCurrentFolderPath(), "\\Local\\Ann") << "a file folder of that name keeps its path";
    EXPECT_EQ(authorOf(library, "Tags/p1.h2p"), "Bea");
    // The number picks the field: 1 is the author and 7 the bank in these tests. Field 2 is
    // refused.
    EXPECT_FALSE(list.metaValues().renameMetaValue(2, "x", "y")) << "only authors and banks";
}

TEST(ModulePresetListMetaValues, AssigningABankReachesTheNativePresetsOfAFolderAndTheEmptyValueRemovesIt) {
    MetaLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    ScriptedDialogProvider dialogs;
    // p1 is made the current preset because the bank text in the engine, checked further down,
    // follows the current preset.
    library.makeCurrent("Tags/p1.h2p");
    // This plants the bank on a preset outside "Tags", so that the assignment below meets an
    // existing name and has to ask. The result is the number of presets changed.
    EXPECT_EQ(list.metaValues().setMetaField({library.file("Bob/q1.h2p")}, 7, "Dubs"), 1);
    // These two files lie in the folder that is assigned as a whole, but they are not ".h2p" files
    // and must keep every byte.
    const std::string fxpBefore = MetaLibrary::bytes(library.file("Tags/ours.fxp"));
    const std::string nksBefore = MetaLibrary::bytes(library.file("Tags/sound.nksf"));

    dialogs.answers = {kSecondOption};
    // A folder is passed instead of single files, and its three ".h2p" presets are reached through
    // it.
    EXPECT_TRUE(list.metaValues().assignMetaField(7, {library.file("Tags")}, "Dubs", true));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Bank Already Exists");
    EXPECT_EQ(dialogs.boxes[0].text, "A Bank named 'Dubs' already exists.\nWhat to do?");
    for (const char* preset : {"Tags/p1.h2p", "Tags/p2.h2p", "Tags/p3.h2p"}) {
        SCOPED_TRACE(preset);
        EXPECT_EQ(library.impl().presetRows().getPresetMeta(library.id(preset)).bank, "Dubs");
        EXPECT_EQ(MetaLibrary::bytes(library.file(preset)), library.rewritten(preset));
    }
    EXPECT_EQ(library.rig.coreTexts["MetaB"], "Dubs");
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/ours.fxp")), fxpBefore);
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/sound.nksf")), nksBefore);

    // Two files are given but the result is 1: only the ".h2p" file counts, and the ".fxp" file is
    // passed over. The empty value clears the author in the row and takes its entry out of the
    // file.
    EXPECT_EQ(
        list.metaValues().setMetaField({library.file("Tags/p1.h2p"), library.file("Tags/ours.fxp")}, 1, ""),
        1);
    EXPECT_EQ(authorOf(library, "Tags/p1.h2p"), "");
    const std::string p1 = MetaLibrary::bytes(library.file("Tags/p1.h2p"));
    EXPECT_EQ(p1, library.rewritten("Tags/p1.h2p"));
    // The word must be gone from the whole file. An entry left behind with an empty value would
    // still be found.
    EXPECT_EQ(p1.find("Author"), std::string::npos);
    EXPECT_EQ(MetaLibrary::bytes(library.file("Tags/ours.fxp")), fxpBefore);
}

} // namespace
