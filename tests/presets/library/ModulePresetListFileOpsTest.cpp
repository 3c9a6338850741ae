// Renaming, deleting, moving and copying presets and folders and making new folders through the list
// "Presets" of a real library: every case checked on disk, in the Trash and in the database file.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "presets/library/RecordingListOwner.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SqliteShell.h"
#include "support/TempHome.h"

namespace module_preset_list_file_ops {

namespace fs = std::filesystem;

// Positions in the full list of options, "Replace", "Keep Both", "Skip", "Cancel". A question that
// leaves "Replace" out shifts the others down by one, so "Cancel" is then kCancel - 1.
constexpr std::size_t kReplace = 0;
constexpr std::size_t kKeepBoth = 1;
constexpr std::size_t kSkip = 2;
constexpr std::size_t kCancel = 3;

// Reads the bytes unchanged. A file that is missing or can't be opened gives an empty string and
// no error, so a test that compares contents should take its expected value while the file is
// known to exist.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started library whose "Local" holds "Pads" (Pad, Soft), "Bass" (Deep) and what the test adds before
// the start, with the question answered from a script.
struct FileOpsLibrary {
    // The presets are written before the library is created, so that its start finds them already
    // on disk. A constructor can't use ASSERT, so the outcome goes into "ready" and each test
    // asserts that first.
    explicit FileOpsLibrary(const std::vector<std::string>& more = {}) {
        for (const std::string& preset : more)
            rig.writePreset(fs::path("Presets/Wendelgram") / preset);
        for (const char* preset : {"Pads/Pad.h2p", "Pads/Soft.h2p", "Bass/Deep.h2p"})
            rig.writePreset(fs::path("Presets/Wendelgram") / preset);
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
    }
    // The cast gives null both for a path that isn't in the tree and for a folder that isn't a
    // file folder. The tests look a folder up again for each operation, so that none of them
    // relies on a pointer from before a change of the tree.
    PresetFileFolder* folder(const std::string& treePath) const {
        return dynamic_cast<PresetFileFolder*>(list->getRootFolder()->findFolderByPath(treePath, false));
    }
    // An empty path is handled apart because base / "" would append a separator, and the result
    // would no longer compare equal to the plain directory or print the same in a message.
    fs::path local(const std::string& relative = {}) const {
        const fs::path base = rig.data / "Presets/Wendelgram";
        return relative.empty() ? base : base / relative;
    }
    // Works on the database file and not through the list's own connection, so a test sees what
    // really reached the file. It also serves to plant rows with INSERT. Columns come separated by
    // "|" and each row ends with a newline, as in "Pad|\Local\Bass\n".
    std::string sql(const std::string& query) const { return sqliteDump(rig.databaseFile(), query); }
    // "name|path" of every preset, ordered.
    std::string rows() const { return sql("SELECT name, path FROM presets ORDER BY path, name;"); }
    // Empty when there is no such row, otherwise the number with its newline, such as "7\n". The
    // newline does no harm later: std::stoll stops at it, and SQL reads it as white space when the
    // ID is pasted into another query. The comparison tells case, so "pad" doesn't find "Pad".
    std::string idOf(const std::string& name, const std::string& tree) const {
        return sql("SELECT presetID FROM presets WHERE name='" + name + "' AND path='" + tree + "';");
    }
    // The Trash keeps the items themselves under "files" and a record of each under "info". Tests
    // that expect nothing to be trashed check that "files" doesn't even exist.
    fs::path trashed(const std::string& name) const { return rig.home.trash() / "files" / name; }
    std::string trashInfo(const std::string& name) const {
        return contentOf(rig.home.trash() / "info" / (name + ".trashinfo"));
    }
    // Shows the folder before the search, so a call also changes the list's current folder. The
    // folder must exist, as its pointer is used unchecked.
    const PresetListItem* item(const std::string& tree, const std::string& file) {
        list->showFolder(folder(tree), false);
        return list->findPresetItem(folder(tree)->getDirectory() / file);
    }
    // Makes the desktop's Trash unusable: a file stands where its folder would be.
    void breakTrash() const {
        // The parent may not exist yet in a fresh home. Without it the stream below would fail to
        // open without a word, and the Trash would still work.
        fs::create_directories(rig.home.trash().parent_path());
        std::ofstream(rig.home.trash()) << "not a folder";
    }

    // Members are destroyed in reverse order: the list goes first, then the rig it was created
    // from, and the dialogs last. Keep this order, so that the list never outlives what it was
    // built on.
    ScriptedDialogProvider dialogs;
    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

// ---- Moving and copying

TEST(ModulePresetListFileOps, OntoItsOwnFolderACopyIsNumberedAndAMoveDoesNothing) {
    FileOpsLibrary library;
    ASSERT_TRUE(library.ready);
    PresetFileFolder& pads = *library.folder("\\Local\\Pads");
    const fs::path pad = library.local("Pads/Pad.h2p");
    // Compared right after the call, so with no question to ask the callback must have run before
    // copyIntoFolder returns.
    std::vector<fs::path> reported;
    EXPECT_TRUE(library.list->fileOps().copyIntoFolder(
        {pad}, pads, [&](bool, const std::vector<fs::path>& targets) { reported = targets; }));
    EXPECT_EQ(reported, std::vector<fs::path>{library.local("Pads/Pad 2.h2p")});
    // The same copy again: "Pad 2" is taken by now, so the next free number is 3.
    EXPECT_TRUE(library.list->fileOps().copyIntoFolder({pad}, *library.folder("\\Local\\Pads")));
    EXPECT_TRUE(fs::exists(library.local("Pads/Pad 3.h2p")));
    EXPECT_NE(library.idOf("Pad 2", "\\Local\\Pads"), "");
    EXPECT_NE(library.idOf("Pad 3", "\\Local\\Pads"), "");
    const std::string rows = library.rows();
    // The preset is already where it should go. The result is false, and no number is added to its
    // name.
    EXPECT_FALSE(library.list->fileOps().moveIntoFolder({pad}, *library.folder("\\Local\\Pads")));
    EXPECT_EQ(library.rows(), rows);

    // A path ending in "/" or "/." stands for the folder.
    for (const char* suffix : {"/", "/."}) {
        SCOPED_TRACE(suffix);
        // std::filesystem gives an empty filename for "Bass/" and "." for "Bass/.", so the name
        // has to come from the folder itself. The first round makes "Bass 2" and the second "Bass
        // 3", each with the preset inside.
        EXPECT_TRUE(library.list->fileOps().copyIntoFolder({library.local("Bass").string() + suffix},
                                                           *library.folder("\\Local")));
    }
    EXPECT_TRUE(fs::exists(library.local("Bass 2/Deep.h2p")));
    EXPECT_TRUE(fs::exists(library.local("Bass 3/Deep.h2p")));
    EXPECT_NE(library.idOf("Deep", "\\Local\\Bass 3"), "");
    EXPECT_TRUE(library.dialogs.questions.empty()) << "no question without a conflict";
}

// The question names the conflicts by the noun that fits them: one preset or folder by its name, several
// presets, several folders, or presets and folders together as items.
TEST(ModulePresetListFileOps, OneQuestionNamesTheConflictsAndCancelTouchesNothing) {
    // Folder "F" holds a namesake for each source used below: two presets and two folders. Every
    // source therefore conflicts, and the numbers in the titles equal the numbers of sources.
    FileOpsLibrary library({"F/Pad.h2p", "F/Soft.h2p", "F/Bass/Other.h2p", "F/Pads/Other.h2p"});
    ASSERT_TRUE(library.ready);
    const std::string rows = library.rows();
    const std::string before = contentOf(library.local("F/Pad.h2p"));
    const std::string at = " already exists at " + library.local("F").string() + ".\nWhat to do?";
    // One round: whether to move or copy, what to take, and the exact wording expected.
    struct Case {
        bool move;
        std::vector<std::string> sources; // in "Local"
        std::string title;
        std::string text;
    };
    // The noun follows the kinds among the conflicts. Two presets and one folder make "3 items",
    // while two of one kind keep their own noun. Moves and copies are mixed because both must ask
    // in the same way. The wording is compared letter for letter.
    const Case cases[] = {
        {false, {"Pads/Pad.h2p"}, "Preset Pad.h2p already exists.", "Preset Pad.h2p" + at},
        {true, {"Pads/Pad.h2p", "Pads/Soft.h2p"}, "2 presets already exists.", "2 presets" + at},
        {false, {"Bass"}, "Folder Bass already exists.", "Folder Bass" + at},
        {true, {"Bass", "Pads"}, "2 folders already exists.", "2 folders" + at},
        {true, {"Pads/Pad.h2p", "Pads/Soft.h2p", "Bass"}, "3 items already exists.", "3 items" + at},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<fs::path> sources;
        for (const std::string& source : c.sources)
            sources.push_back(library.local(source));
        // Questions pile up in the provider, so they are cleared to make number 0 the one of this
        // round, and the answer is set again for it.
        library.dialogs.questions.clear();
        library.dialogs.optionAnswers = {kCancel};
        PresetFileFolder& target = *library.folder("\\Local\\F");
        // A cancelled operation returns false, for a move as for a copy.
        EXPECT_FALSE(c.move ? library.list->fileOps().moveIntoFolder(sources, target)
                            : library.list->fileOps().copyIntoFolder(sources, target));
        ASSERT_EQ(library.dialogs.questions.size(), 1u);
        EXPECT_EQ(library.dialogs.questions[0].title, c.title);
        EXPECT_EQ(library.dialogs.questions[0].text, c.text);
        EXPECT_EQ(library.dialogs.questions[0].options,
                  (std::vector<std::string>{"Replace", "Keep Both", "Skip", "Cancel"}));
    }

    // Checked once after all rounds: a single file moved, copied or trashed by any of them would
    // show up here.
    EXPECT_EQ(library.rows(), rows);
    EXPECT_EQ(contentOf(library.local("F/Pad.h2p")), before);
    EXPECT_TRUE(fs::exists(library.local("Pads/Soft.h2p")));
    EXPECT_TRUE(fs::exists(library.local("Bass/Deep.h2p")));
    EXPECT_FALSE(fs::exists(library.rig.home.trash() / "files"));
}

TEST(ModulePresetListFileOps, SkipLeavesTheConflictsWhereTheyAreAndMovesTheRest) {
    // Only Pad has a namesake in "F"; Soft goes there without a conflict.
    FileOpsLibrary library({"F/Pad.h2p"});
    ASSERT_TRUE(library.ready);
    const std::string kept = contentOf(library.local("F/Pad.h2p"));
    const std::string id = library.idOf("Pad", "\\Local\\F");
    library.dialogs.optionAnswers = {kSkip};
    // The result is true although one source was skipped, because the other one was moved.
    EXPECT_TRUE(library.list->fileOps().moveIntoFolder(
        {library.local("Pads/Pad.h2p"), library.local("Pads/Soft.h2p")}, *library.folder("\\Local\\F")));
    ASSERT_EQ(library.dialogs.questions.size(), 1u);
    // Ties the constant to its label, so that a changed order of options fails here and doesn't
    // quietly test another answer.
    EXPECT_EQ(library.dialogs.questions[0].options[kSkip], "Skip");
    EXPECT_TRUE(fs::exists(library.local("Pads/Pad.h2p"))) << "the skipped source stays";
    EXPECT_EQ(contentOf(library.local("F/Pad.h2p")), kept);
    // The preset in the way keeps its row under the same ID; it isn't removed and added again.
    EXPECT_EQ(library.idOf("Pad", "\\Local\\F"), id);
    EXPECT_FALSE(fs::exists(library.local("Pads/Soft.h2p")));
    EXPECT_TRUE(fs::exists(library.local("F/Soft.h2p")));
    EXPECT_FALSE(fs::exists(library.rig.home.trash() / "files"));
}

TEST(ModulePresetListFileOps, KeepBothCopiesAFolderUnderANewNameWithItsPresetsNamesUnchanged) {
    // The "Drums" directly in "Local" is in the way of the copy of "X/Drums".
    FileOpsLibrary library({"Drums/Old.h2p", "X/Drums/Kick.h2p", "X/Drums/Snare.h2p"});
    ASSERT_TRUE(library.ready);
    library.dialogs.optionAnswers = {kKeepBoth};
    EXPECT_TRUE(
        library.list->fileOps().copyIntoFolder({library.local("X/Drums")}, *library.folder("\\Local")));
    EXPECT_TRUE(fs::exists(library.local("Drums 2/Kick.h2p")));
    EXPECT_TRUE(fs::exists(library.local("Drums 2/Snare.h2p")));
    EXPECT_TRUE(fs::exists(library.local("Drums/Old.h2p")));
    // The number goes to the folder alone. The presets inside have no conflict in the new folder,
    // so they stay "Kick" and "Snare".
    EXPECT_EQ(library.sql("SELECT name FROM presets WHERE path='\\Local\\Drums 2' ORDER BY name;"),
              "Kick\nSnare\n");
    EXPECT_NE(library.folder("\\Local\\Drums 2"), nullptr) << "the tree shows the copy";
}

TEST(ModulePresetListFileOps, ReplaceTrashesTheOldFileAndTheCopyGetsANewIdWithTheSourcesMark) {
    FileOpsLibrary library({"F/Pad.h2p"});
    ASSERT_TRUE(library.ready);
    // Makes the file to be replaced differ from the source, so that the bytes found in the Trash
    // can only be those of the old file.
    std::ofstream(library.local("F/Pad.h2p"), std::ios::app) << "old";
    const std::string oldContent = contentOf(library.local("F/Pad.h2p"));
    const std::string oldId = library.idOf("Pad", "\\Local\\F");
    // A tag on the preset that will be replaced. The copy must not take it over.
    library.sql("INSERT INTO tagMap VALUES (" + oldId + ", 1);");
    const std::string sourceId = library.idOf("Pad", "\\Local\\Pads");
    // The mark goes on the source, through the library's own write connection. It is what the copy
    // should carry.
    library.list->getDatabase()->getImpl().favouriteMarks().setMark(
        library.list->getDatabase()->getImpl().writeConnection(), std::stoll(sourceId), 2);
    library.dialogs.optionAnswers = {kReplace};

    EXPECT_TRUE(library.list->fileOps().copyIntoFolder({library.local("Pads/Pad.h2p")},
                                                       *library.folder("\\Local\\F")));
    EXPECT_EQ(contentOf(library.trashed("Pad.h2p")), oldContent);
    // The record in the Trash names the place the file came from, which is what a restore needs.
    EXPECT_NE(library.trashInfo("Pad.h2p").find("Path=" + library.local("F/Pad.h2p").string()),
              std::string::npos);
    // The old rows went: one row, under a number of its own (the replaced preset held the highest), without
    // the old preset's tag.
    EXPECT_EQ(library.sql("SELECT COUNT(*) FROM presets WHERE path='\\Local\\F';"), "1\n");
    // Without AUTOINCREMENT, SQLite gives a new row the highest number plus one. If the replaced
    // preset had 9 as the highest, deleting it first would free 9 for the copy, and anything still
    // stored under 9 would then belong to the copy. Hence the checks for a different ID and for no
    // tag.
    const std::string newId = library.idOf("Pad", "\\Local\\F");
    ASSERT_NE(newId, "");
    EXPECT_EQ(library.sql("SELECT COUNT(*) FROM tagMap WHERE tagID=1 AND presetID=" + newId + ";"), "0\n");
    EXPECT_NE(newId, sourceId);
    EXPECT_NE(newId, oldId);
    EXPECT_EQ(library.list->getDatabase()->getImpl().favouriteMarks().markOf(std::stoll(newId)),
              library.list->getDatabase()->getImpl().favouriteMarks().markOf(std::stoll(sourceId)));
    // Two missing marks would also compare equal above, so this shows that there really is one.
    EXPECT_TRUE(
        library.list->getDatabase()->getImpl().favouriteMarks().markOf(std::stoll(newId)).has_value());
}

TEST(ModulePresetListFileOps, AMovedPresetKeepsItsIdMarkAndTagsAndAUniqueNameReachesTheDatabase) {
    // Puts a "Soft" into the target folder, so that of the two moved presets one conflicts and the
    // other doesn't.
    FileOpsLibrary library({"Bass/Soft.h2p"});
    ASSERT_TRUE(library.ready);
    const std::string softId = library.idOf("Soft", "\\Local\\Pads");
    const std::string padId = library.idOf("Pad", "\\Local\\Pads");
    library.list->getDatabase()->getImpl().favouriteMarks().setMark(
        library.list->getDatabase()->getImpl().writeConnection(), std::stoll(softId), 1);
    library.list->getDatabase()->getImpl().favouriteMarks().setMark(
        library.list->getDatabase()->getImpl().writeConnection(), std::stoll(padId), 1);
    library.sql("INSERT INTO tagMap VALUES (" + softId + ", 1), (" + padId + ", 1);");
    const std::string tags = "SELECT tagID FROM tagMap WHERE presetID=";
    // Read after the mark and the tag were set and before the move, as the value to compare with
    // afterwards.
    const std::string softTags = library.sql(tags + softId + " ORDER BY tagID;");
    library.dialogs.optionAnswers = {kKeepBoth};

    EXPECT_TRUE(library.list->fileOps().moveIntoFolder(
        {library.local("Pads/Pad.h2p"), library.local("Pads/Soft.h2p")}, *library.folder("\\Local\\Bass")));
    // Looks the row up by its old ID and not by its name. That proves the row was updated in
    // place; a new row for the moved file would have another ID and leave this result empty.
    EXPECT_EQ(library.sql("SELECT name, path FROM presets WHERE presetID=" + padId + ";"),
              "Pad|\\Local\\Bass\n");
    // "Soft" is taken in "Bass", so the file becomes "Soft 2.h2p", and the name in the row must
    // follow the name on disk.
    EXPECT_EQ(library.sql("SELECT name, path FROM presets WHERE presetID=" + softId + ";"),
              "Soft 2|\\Local\\Bass\n");
    EXPECT_TRUE(fs::exists(library.local("Bass/Soft 2.h2p")));
    EXPECT_TRUE(fs::exists(library.local("Bass/Soft.h2p")));
    EXPECT_FALSE(fs::exists(library.local("Pads/Soft.h2p")));
    EXPECT_EQ(library.sql(tags + softId + " ORDER BY tagID;"), softTags) << "the mark and the tag";
}

TEST(ModulePresetListFileOps, AFolderNeverGoesBelowItselfAndACopyIntoItselfCopiesWhatWasThere) {
    FileOpsLibrary library({"Pads/Sub/Deeper.h2p"});
    ASSERT_TRUE(library.ready);
    const std::string rows = library.rows();
    // Both a folder further down and the folder itself are refused as targets: a move there would
    // leave the folder inside itself.
    EXPECT_FALSE(library.list->fileOps().moveIntoFolder({library.local("Pads")},
                                                        *library.folder("\\Local\\Pads\\Sub")));
    EXPECT_FALSE(
        library.list->fileOps().moveIntoFolder({library.local("Pads")}, *library.folder("\\Local\\Pads")));
    EXPECT_EQ(library.rows(), rows);
    EXPECT_TRUE(fs::exists(library.local("Pads/Sub/Deeper.h2p")));

    // A copy is allowed where a move isn't. What to copy must be settled before the first file is
    // written; otherwise the walk through "Pads" would reach the new "Pads/Sub/Pads" and go on
    // copying its own result. "Pads/Sub/Deeper.h2p" thus ends up once, in "Pads/Sub/Pads/Sub".
    EXPECT_TRUE(library.list->fileOps().copyIntoFolder({library.local("Pads")},
                                                       *library.folder("\\Local\\Pads\\Sub")));
    EXPECT_TRUE(fs::exists(library.local("Pads/Sub/Pads/Sub/Deeper.h2p")));
    EXPECT_TRUE(fs::exists(library.local("Pads/Sub/Pads/Pad.h2p")));
    EXPECT_FALSE(fs::exists(library.local("Pads/Sub/Pads/Sub/Pads"))) << "never a copy of the copy";
}

TEST(ModulePresetListFileOps, ReplaceNeverLosesWhatCannotGoToTheTrashOrHoldsASource) {
    // Prepares two situations: a folder "Drums" inside another "Drums", and a plain preset
    // conflict in "F".
    FileOpsLibrary library({"F/Pad.h2p", "Drums/Drums/Kick.h2p"});
    ASSERT_TRUE(library.ready);
    // The target Drums holds the folder moved onto it.
    library.dialogs.optionAnswers = {kReplace};
    // Moving the inner "Drums" up to "Local" meets the outer one. Trashing the outer folder to
    // make room would take the source along with it, so the replacement is refused and both stay.
    EXPECT_FALSE(
        library.list->fileOps().moveIntoFolder({library.local("Drums/Drums")}, *library.folder("\\Local")));
    EXPECT_TRUE(fs::exists(library.local("Drums/Drums/Kick.h2p")));
    ASSERT_EQ(library.rig.boxes.size(), 1u);
    EXPECT_NE(library.rig.boxes[0].find("Replace Error|Could not replace 'Drums'"), std::string::npos);

    // A database that is not ready (a sound set is being installed) replaces nothing.
    const std::string before = contentOf(library.local("F/Pad.h2p"));
    const std::string rows = library.rows();
    // From here until endExternalChange the database takes no changes. The file must then stay as
    // well, since trashing it would leave its rows behind.
    library.list->getDatabase()->getImpl().beginExternalChange();
    library.dialogs.optionAnswers = {kReplace};
    EXPECT_FALSE(library.list->fileOps().copyIntoFolder({library.local("Pads/Pad.h2p")},
                                                        *library.folder("\\Local\\F")));
    // Ended before the next part, which needs a ready database so that the failing Trash is the
    // only cause left.
    library.list->getDatabase()->getImpl().endExternalChange();
    EXPECT_EQ(contentOf(library.local("F/Pad.h2p")), before);
    EXPECT_FALSE(fs::exists(library.trashed("Pad.h2p")));
    ASSERT_EQ(library.rig.boxes.size(), 2u);
    EXPECT_NE(library.rig.boxes[1].find("Could not replace 'Pad.h2p'"), std::string::npos);

    // Third cause: the old file can't go to the Trash. It must not be deleted or overwritten
    // instead, so the copy doesn't take place.
    library.breakTrash();
    library.dialogs.optionAnswers = {kReplace};
    EXPECT_FALSE(library.list->fileOps().copyIntoFolder({library.local("Pads/Pad.h2p")},
                                                        *library.folder("\\Local\\F")));
    EXPECT_EQ(contentOf(library.local("F/Pad.h2p")), before);
    EXPECT_EQ(library.rows(), rows);
    // The boxes were never cleared, so the count runs over the whole test: one for each refused
    // replacement.
    EXPECT_EQ(library.rig.boxes.size(), 3u) << "told once";
}

// Keeps a question's answer function until the test answers, as an editor does until a later tick.
class LaterDialogProvider : public ScriptedDialogProvider {
public:
    // Records the question like its base but returns without answering, so the caller has to go on
    // with the question still open.
    void askOptions(const std::string& title, const std::string& text,
                    const std::vector<std::string>& options, platform::DialogIcon,
                    platform::OptionAnswer then) override {
        questions.push_back({title, text, options});
        // Holds one answer function at a time; a second question takes the place of the first.
        pending = std::move(then);
    }
    // Empty until a question comes, so a test can check that one was asked before calling it.
    platform::OptionAnswer pending;
};

// A file replaces only a file, and a folder only a folder: a folder named like a moved preset (or a file
// named like a moved folder) is not offered for replacing, and a Replace meant for other conflicts skips
// it with a message. The folder in the way keeps its presets and rows.
TEST(ModulePresetListFileOps, AFileNeverReplacesAFolderNorAFolderAFile) {
    // "F/Pad.h2p" is a folder here, despite its ending, and "F/Soft.h2p" is a file. "X/Bass.h2p"
    // is only raw material for the rename below.
    FileOpsLibrary library({"F/Pad.h2p/Inner.h2p", "F/Soft.h2p", "X/Bass.h2p"});
    ASSERT_TRUE(library.ready);
    // Leaves a plain file named "Bass" where the folder "Bass" would go. It is moved on disk after
    // the start, past the library.
    fs::rename(library.local("X/Bass.h2p"), library.local("F/Bass"));
    const std::string inner = library.idOf("Inner", "\\Local\\F\\Pad.h2p");
    ASSERT_NE(inner, "");

    // The only conflict is a file against a folder, so "Replace" isn't offered and three options
    // remain. Cancel is then at 3 - 1 = 2.
    library.dialogs.optionAnswers = {kCancel - 1};
    EXPECT_FALSE(library.list->fileOps().moveIntoFolder({library.local("Pads/Pad.h2p")},
                                                        *library.folder("\\Local\\F")));
    ASSERT_EQ(library.dialogs.questions.size(), 1u);
    EXPECT_EQ(library.dialogs.questions[0].options,
              (std::vector<std::string>{"Keep Both", "Skip", "Cancel"}));

    // Replace with a file in the way of a file (replaced), a folder in the way of a file and a file in the
    // way of a folder (both kept).
    library.dialogs.optionAnswers = {kReplace};
    // True because one of the three was replaced and moved; the two skipped ones don't make it a
    // failure.
    EXPECT_TRUE(library.list->fileOps().moveIntoFolder(
        {library.local("Pads/Pad.h2p"), library.local("Pads/Soft.h2p"), library.local("Bass")},
        *library.folder("\\Local\\F")));
    ASSERT_EQ(library.dialogs.questions.size(), 2u);
    // "Replace" is back because at least one conflict, Soft against Soft, is between two files.
    EXPECT_EQ(library.dialogs.questions[1].options,
              (std::vector<std::string>{"Replace", "Keep Both", "Skip", "Cancel"}));
    // One box names all the skipped items together, in the order of the sources.
    EXPECT_EQ(
        library.rig.boxes,
        std::vector<std::string>{"Replace Error|Did not replace 'Pad.h2p', 'Bass': a file replaces only a "
                                 "file, and a folder only a folder. The existing items stay, and those "
                                 "items were skipped."});
    EXPECT_TRUE(fs::exists(library.local("F/Pad.h2p/Inner.h2p")));
    // The same ID as before shows that the rows below the folder were left alone and not made
    // anew.
    EXPECT_EQ(library.idOf("Inner", "\\Local\\F\\Pad.h2p"), inner);
    EXPECT_TRUE(fs::exists(library.local("Pads/Pad.h2p")));
    EXPECT_TRUE(fs::is_regular_file(library.local("F/Bass")));
    EXPECT_TRUE(fs::exists(library.local("Bass/Deep.h2p")));
    EXPECT_FALSE(fs::exists(library.local("Pads/Soft.h2p")));
    EXPECT_NE(library.idOf("Soft", "\\Local\\F"), "");
    EXPECT_FALSE(fs::exists(library.trashed("Pad.h2p")));
    EXPECT_TRUE(fs::exists(library.trashed("Soft.h2p"))) << "the file in the way of a file went";
}

TEST(ModulePresetListFileOps, ALaterAnswerRunsWithTheSourcesThatStillExistOfAListThatStillExists) {
    FileOpsLibrary library({"F/Pad.h2p", "F/Soft.h2p"});
    ASSERT_TRUE(library.ready);
    // Created after the library's own provider, it is the one that gets the questions from here
    // on.
    LaterDialogProvider later;
    // Optional, so that "not called yet" can be told from "called with false".
    std::optional<bool> outcome;
    EXPECT_TRUE(library.list->fileOps().copyIntoFolder(
        {library.local("Pads/Pad.h2p"), library.local("Pads/Soft.h2p")}, *library.folder("\\Local\\F"),
        [&](bool done, const std::vector<fs::path>&) { outcome = done; }))
        << "the question is open";
    ASSERT_TRUE(later.pending);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(fs::exists(library.rig.home.trash() / "files")) << "nothing before the answer";
    // Takes one source away while the question is open. Its target must then stay too: replacing
    // it would trash a file with nothing to put in its place.
    fs::rename(library.local("Pads/Soft.h2p"), library.rig.home.path() / "Soft.h2p");
    const std::string softBefore = contentOf(library.local("F/Soft.h2p"));
    // The whole operation runs inside this call. The sources must be checked again here, as the
    // check made before the question is out of date.
    later.pending(kReplace);
    EXPECT_EQ(outcome, true);
    EXPECT_TRUE(fs::exists(library.trashed("Pad.h2p")));
    EXPECT_FALSE(fs::exists(library.trashed("Soft.h2p"))) << "its source went meanwhile: it stays";
    EXPECT_EQ(contentOf(library.local("F/Soft.h2p")), softBefore);

    // The list goes before the answer comes: the answer does nothing.
    EXPECT_TRUE(library.list->fileOps().moveIntoFolder({library.local("Pads/Pad.h2p")},
                                                       *library.folder("\\Local\\F")));
    // Destroys the list while its question is open. The answer function is still held by the
    // provider, so it must find out for itself that the list is gone before it uses it.
    library.list.reset();
    later.pending(kReplace);
    EXPECT_TRUE(fs::exists(library.local("Pads/Pad.h2p")));
    EXPECT_TRUE(fs::exists(library.local("F/Pad.h2p")));
}

// The same operations on a list built by hand, with no rig and no database, to show that the work
// on disk doesn't depend on rows.
TEST(ModulePresetListFileOps, WithoutADatabaseTheDiskAloneChanges) {
    TempHome home;
    ScriptedDialogProvider dialogs;
    RecordingListOwner owner;
    const fs::path lib = home.path() / "lib";
    for (const char* file : {"Drums/Kick.h2p", "Drums/Sub/Snare.h2p", "Keys/Drums/Old.h2p"}) {
        fs::create_directories((lib / file).parent_path());
        std::ofstream(lib / file) << "/*@Meta\n*/\n#AM=Wendelgram\n";
    }
    // Declared after the home, the dialogs and the owner, so it is destroyed before them; it holds
    // a pointer to the owner.
    ModulePresetList list(&owner, "Wendelgram", "Delay", "d", PresetListKind::module);
    list.setMaxNameLength(64);
    // Only one folder is hung into the tree, as "Local" over the temporary directory. The folders
    // below it are found through the tree.
    list.createRootFolder()->adoptChild(std::make_unique<PresetFSFolder>("Local", lib));
    // Finds a folder by its directory and gives null if the tree doesn't have it. The checks below
    // use this both ways: a copy must appear in the tree and a trashed folder must leave it.
    const auto folderAt = [&list](const fs::path& directory) {
        return dynamic_cast<PresetFileFolder*>(list.getRootFolder()->findFileFolderByDirectory(directory));
    };

    // A copy into its own subtree holds the folder as it was.
    EXPECT_TRUE(list.fileOps().copyIntoFolder({lib / "Drums"}, *folderAt(lib / "Drums/Sub")));
    EXPECT_TRUE(fs::exists(lib / "Drums/Sub/Drums/Kick.h2p"));
    EXPECT_TRUE(fs::exists(lib / "Drums/Sub/Drums/Sub/Snare.h2p"));
    EXPECT_FALSE(fs::exists(lib / "Drums/Sub/Drums/Sub/Drums"));
    EXPECT_NE(folderAt(lib / "Drums/Sub/Drums"), nullptr) << "the tree shows the copy";

    dialogs.optionAnswers = {kKeepBoth};
    EXPECT_TRUE(list.fileOps().copyIntoFolder({lib / "Drums"}, *folderAt(lib / "Keys")));
    EXPECT_TRUE(fs::exists(lib / "Keys/Drums 2/Kick.h2p"));
    EXPECT_TRUE(fs::exists(lib / "Keys/Drums/Old.h2p"));

    // The presets are looked up in the folder shown, so "Drums" has to be shown before the rename
    // and the deletion.
    list.showFolder(folderAt(lib / "Drums"), false);
    // Only the name is typed; the ending ".h2p" is kept.
    ASSERT_TRUE(list.fileOps().renamePreset(*list.findPresetItem(lib / "Drums/Kick.h2p"), "Boom"));
    EXPECT_TRUE(fs::exists(lib / "Drums/Boom.h2p"));
    ASSERT_TRUE(list.fileOps().deletePresets({list.findPresetItem(lib / "Drums/Boom.h2p")}));
    EXPECT_TRUE(fs::exists(home.trash() / "files/Boom.h2p"));
    // "Drums" has no "Drums 2" of its own, so this move needs no question and no answer is
    // prepared.
    EXPECT_TRUE(list.fileOps().moveIntoFolder({lib / "Keys/Drums 2"}, *folderAt(lib / "Drums")));
    EXPECT_TRUE(fs::exists(lib / "Drums/Drums 2/Kick.h2p"));

    // A file folder renames and deletes itself through its list.
    folderAt(lib / "Keys")->rename(nullptr, "Pianos");
    EXPECT_TRUE(fs::exists(lib / "Pianos/Drums/Old.h2p"));
    EXPECT_FALSE(folderAt(lib / "Pianos")->performMenuAction("Rename", {}));
    EXPECT_TRUE(folderAt(lib / "Pianos")->performMenuAction("Move to Trash", {}));
    EXPECT_TRUE(fs::exists(home.trash() / "files/Pianos/Drums/Old.h2p"));
    // The folder object used above is gone with the deletion; only a new lookup may be used from
    // here.
    EXPECT_EQ(folderAt(lib / "Pianos"), nullptr);
    EXPECT_TRUE(owner.boxes.empty());
}

// ---- Renames

TEST(ModulePresetListFileOps, PresetNamesAreStrippedCheckedAndNeverReplaceAFile) {
    // A second file that differs from "Pad.h2p" only in case, for the round that types "pad".
    FileOpsLibrary library({"Pads/pad.h2p"});
    ASSERT_TRUE(library.ready);
    // The limit itself is already too long: with 8, a name may have 7 characters. "12345678" is
    // refused and "1234567" accepted.
    library.list->setMaxNameLength(8);
    // The rounds build on each other. The refused names leave "Pad" as it is, then it becomes
    // "1234567" and at last "Lead", so a new case must state the name left by the one before it.
    // The messages quote the name as typed, blanks included.
    const struct {
        const char* typed;
        const char* after; // the preset's name afterwards
        const char* box;   // the message box, empty for none
    } cases[] = {
        {"a:b", "Pad", "Renaming preset failed|The name 'a:b' can't be used."},
        {"   ", "Pad", "Renaming preset failed|The name '   ' can't be used."},
        {"..", "Pad", "Renaming preset failed|The name '..' can't be used."},
        {"Tab\there", "Pad", "Renaming preset failed|The name 'Tab\there' can't be used."},
        {"12345678", "Pad",
         "Renaming preset failed|The name '12345678' is too long. A maximum of 7 characters are allowed."},
        // On a file system that tells case, "pad" is another file.
        {"pad", "Pad",
         "Rename Preset Error|Can not rename preset from 'Pad.h2p' to 'pad'. Preset already exists."},
        {"1234567", "1234567", ""},
        {"  Lead  ", "Lead", ""},
    };
    std::string current = "Pad";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        library.rig.boxes.clear();
        // Looked up again in every round, under the name the last round left.
        const PresetListItem* item = library.item("\\Local\\Pads", current + ".h2p");
        ASSERT_NE(item, nullptr);
        // The result isn't used; the box, the file and the row below tell whether the name was
        // taken.
        library.list->fileOps().renamePreset(*item, c.typed);
        EXPECT_EQ(library.rig.boxes,
                  c.box[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        current = c.after;
        EXPECT_TRUE(fs::exists(library.local("Pads/" + current + ".h2p")));
        EXPECT_NE(library.idOf(current, "\\Local\\Pads"), "");
    }
    EXPECT_EQ(current, "Lead");
    EXPECT_TRUE(fs::exists(library.local("Pads/pad.h2p")));
}

TEST(ModulePresetListFileOps, TheCurrentAndSelectedPresetFollowARename) {
    FileOpsLibrary library;
    ASSERT_TRUE(library.ready);
    // Loading makes Soft the current preset, so the rename has something to carry along.
    library.list->loadPreset(*library.item("\\Local\\Pads", "Soft.h2p"));
    const auto id = library.list->getCurrentPresetId();
    ASSERT_TRUE(library.list->fileOps().renamePreset(
        *library.list->findPresetItem(library.local("Pads/Soft.h2p")), "Airy"));
    EXPECT_EQ(library.list->getCurrentPresetName(), "Airy");
    EXPECT_EQ(library.list->getCurrentPresetId(), id);
    // The text kept for the core holds the file name with its ending, while getCurrentPresetName
    // gives the bare name.
    EXPECT_EQ(library.rig.coreTexts["PFile"], "Airy.h2p");
    // The selection is held by path, so it would point to a file that no longer exists if the
    // rename didn't update it.
    EXPECT_EQ(library.list->getSelection(), std::vector<fs::path>{library.local("Pads/Airy.h2p")});
    EXPECT_EQ(library.sql("SELECT name FROM presets WHERE presetID=" + std::to_string(*id) + ";"), "Airy\n");
}

TEST(ModulePresetListFileOps, AFolderRenameCarriesTheCurrentFolderByWholeComponents) {
    // "Bass2" begins with the letters of "Bass" but is another folder. Comparing paths as plain
    // text would mix the two up.
    FileOpsLibrary library({"Bass/Sub/Low.h2p", "Bass2/X/Other.h2p"});
    ASSERT_TRUE(library.ready);
    library.list->showFolder(library.folder("\\Local\\Bass\\Sub"), false);
    // The current folder lies below the renamed one, so only that part of its path changes:
    // "\Local\Bass\Sub" becomes "\Local\Low End\Sub". The list, the core text and the rows must
    // all agree on it.
    ASSERT_TRUE(library.list->fileOps().renameFolder(*library.folder("\\Local\\Bass"), "Low End"));
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Low End\\Sub");
    EXPECT_EQ(library.list->getPresets().size(), 1u) << "shown at its new place";
    EXPECT_EQ(library.rig.coreTexts["PFold"], "\\Local\\Low End\\Sub");
    EXPECT_EQ(library.sql("SELECT path FROM presets WHERE name='Low';"), "\\Local\\Low End\\Sub\n");

    library.list->showFolder(library.folder("\\Local\\Bass2\\X"), false);
    // Now the current folder is in "Bass2". The new path "\Local\Bass" is the beginning of
    // "\Local\Bass2\X" as text, yet the current folder must not move.
    ASSERT_TRUE(library.list->fileOps().renameFolder(*library.folder("\\Local\\Low End"), "Bass"));
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Bass2\\X");
    EXPECT_EQ(library.list->getPresets().size(), 1u);

    library.rig.boxes.clear();
    // The result is true here although nothing is renamed. The refusal shows in the box and on
    // disk, so don't take the result alone as proof of a rename.
    EXPECT_TRUE(library.list->fileOps().renameFolder(*library.folder("\\Local\\Bass"), "Bass2"));
    EXPECT_EQ(library.rig.boxes,
              std::vector<std::string>{"Rename Preset Folder Error|Can not rename folder from "
                                       "'Bass' to 'Bass2'. Folder already exists."});
    EXPECT_TRUE(fs::exists(library.local("Bass/Deep.h2p")));
}

// ---- Deleting and new folders

TEST(ModulePresetListFileOps, DeletingPresetsNeedsThemAllAndForgetsTheCurrentOne) {
    FileOpsLibrary library({"Pads/Third.h2p"});
    ASSERT_TRUE(library.ready);
    library.list->loadPreset(*library.item("\\Local\\Pads", "Pad.h2p"));
    library.list->selectAllPresets();
    // Pointers to the list's own items. They serve for the first attempt only; the second one
    // takes a fresh selection.
    std::vector<PresetListItem*> three = library.list->getSelectedPresets();
    ASSERT_EQ(three.size(), 3u);
    const std::string rows = library.rows();
    const fs::path second = three[1]->getPath();
    // Takes one of the three files away behind the list's back. The two that remain could be
    // trashed, but the deletion is all or nothing, so no row and no file may go.
    fs::rename(second, library.rig.home.path() / "away.h2p");
    EXPECT_FALSE(library.list->fileOps().deletePresets(three));
    EXPECT_EQ(library.rows(), rows);
    EXPECT_FALSE(fs::exists(library.rig.home.trash() / "files"));

    fs::rename(library.rig.home.path() / "away.h2p", second);
    // Shows the folder and selects again after the file came back, so the deletion works with
    // current items.
    library.list->showFolder(library.folder("\\Local\\Pads"), false);
    library.list->selectAllPresets();
    // Without a current preset the check after the deletion would pass for nothing.
    ASSERT_TRUE(library.list->getCurrentPresetId().has_value());
    EXPECT_TRUE(library.list->fileOps().deletePresets(library.list->getSelectedPresets()));
    EXPECT_FALSE(library.list->getCurrentPresetId().has_value());
    EXPECT_EQ(library.sql("SELECT COUNT(*) FROM presets WHERE path='\\Local\\Pads';"), "0\n");
    for (const char* name : {"Pad.h2p", "Soft.h2p", "Third.h2p"})
        EXPECT_TRUE(fs::exists(library.trashed(name))) << name;
}

TEST(ModulePresetListFileOps, PresetsThatCannotGoToTheTrashKeepTheirRowsAndTheUserIsTold) {
    FileOpsLibrary library;
    ASSERT_TRUE(library.ready);
    // Broken after the start and before the deletion, so the Trash is the only thing that fails.
    library.breakTrash();
    library.list->showFolder(library.folder("\\Local\\Pads"), false);
    library.list->selectAllPresets();
    const std::string rows = library.rows();
    EXPECT_FALSE(library.list->fileOps().deletePresets(library.list->getSelectedPresets()));
    EXPECT_EQ(library.rows(), rows);
    // A single box names every preset that stayed, not one box for each.
    EXPECT_EQ(library.rig.boxes,
              std::vector<std::string>{"Move to Trash failed|Could not move 'Pad.h2p', "
                                       "'Soft.h2p' to the Trash. They stay where they are."});
}

TEST(ModulePresetListFileOps, DeletingAFolderThatHoldsTheCurrentOneShowsAFolderOutsideIt) {
    FileOpsLibrary library({"A/In/One.h2p", "B/Two.h2p"});
    ASSERT_TRUE(library.ready);
    // Both rounds run on the same library, so the second starts without "B". Each gives the folder
    // shown, the one deleted and the one that must be shown next.
    const struct {
        const char* shown;
        const char* deleted;
        const char* next;
    } cases[] = {
        {"\\Local\\B", "\\Local\\B", "\\Local\\A\\In"}, // the folder before it, A expanded
        {"\\Local\\A\\In", "\\Local\\A", "\\Local"},    // the first: the one before is its parent
    };
    // With "A" open, its child "In" is the row just above "B". With "A" closed it would be "A"
    // itself, and the first round would expect another folder.
    library.folder("\\Local\\A")->setExpanded(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        library.list->showFolder(library.folder(c.shown), false);
        // Taken before the deletion, because the folder object can't be asked afterwards.
        const fs::path directory = library.folder(c.deleted)->getDirectory();
        EXPECT_TRUE(library.list->fileOps().deleteFolder(*library.folder(c.deleted), false));
        EXPECT_EQ(library.list->getCurrentFolderPath(), c.next);
        EXPECT_FALSE(fs::exists(directory));
        EXPECT_TRUE(fs::exists(library.trashed(directory.filename().string())));
        EXPECT_EQ(library.folder(c.deleted), nullptr);
        // Counts the rows of the folder itself and of all folders below it. GLOB has no escape
        // character, so the backslash stands for itself: "\Local\A\*" matches "\Local\A\In" but
        // not a neighbour such as "\Local\AB".
        EXPECT_EQ(library.sql("SELECT COUNT(*) FROM presets WHERE path='" + std::string(c.deleted) +
                              "' OR path GLOB '" + c.deleted + "\\*';"),
                  "0\n");
    }
}

TEST(ModulePresetListFileOps, AFolderGoneDuringADragLeavesTheTreeAndTheDatabase) {
    FileOpsLibrary library({"Gone/Lost.h2p"});
    ASSERT_TRUE(library.ready);
    const fs::path gone = library.local("Gone");
    // Moves the folder out of the library, as a drag to another program could do, without telling
    // the list.
    fs::rename(gone, library.rig.home.path() / "Gone");
    // A path whose status cannot be read (a loop of links) has not vanished.
    fs::create_directory_symlink(library.local("Loop"), library.local("Loop"));
    const std::string unreadable = (library.local("Loop") / "x").string();
    // True because one of the paths is gone. "Pads" still exists and must stay, since a drag may
    // also end as a copy or with nothing done.
    EXPECT_TRUE(
        library.list->fileOps().removeVanishedAfterDrag({gone, unreadable, library.local("Pads")}, true));
    EXPECT_EQ(library.folder("\\Local\\Gone"), nullptr);
    EXPECT_EQ(library.sql("SELECT COUNT(*) FROM presets WHERE path='\\Local\\Gone';"), "0\n");
    EXPECT_NE(library.folder("\\Local\\Pads"), nullptr);

    // From the preset list: the rows of a vanished file go, those of an unreadable path stay.
    fs::rename(library.local("Pads/Soft.h2p"), library.rig.home.path() / "Soft.h2p");
    EXPECT_TRUE(
        library.list->fileOps().removeVanishedAfterDrag({library.local("Pads/Soft.h2p"), unreadable}, false));
    EXPECT_EQ(library.idOf("Soft", "\\Local\\Pads"), "");
    // The file is still there, so there is nothing to remove and the result is false.
    EXPECT_FALSE(library.list->fileOps().removeVanishedAfterDrag({library.local("Pads/Pad.h2p")}, false));
    EXPECT_NE(library.idOf("Pad", "\\Local\\Pads"), "");
}

TEST(ModulePresetListFileOps, NewFoldersAreCheckedAndNeverMadeOverAnExistingOne) {
    FileOpsLibrary library({"Drums/Kick.h2p"});
    ASSERT_TRUE(library.ready);
    // Each name is refused for its own reason: it exists, it has a forbidden character, it stands
    // for the directory itself, it is empty once stripped, or it has a control character.
    const struct {
        const char* name;
        const char* box;
    } refused[] = {
        {"Drums", "Create Folder Error|Folder 'Drums' already exists."},
        {"a:b", "Creating folder failed|The name 'a:b' can't be used."},
        {".", "Creating folder failed|The name '.' can't be used."},
        {"  ", "Creating folder failed|The name '  ' can't be used."},
        {"Line\nFeed", "Creating folder failed|The name 'Line\nFeed' can't be used."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        library.rig.boxes.clear();
        // A refusal gives null and exactly one box.
        EXPECT_EQ(library.list->fileOps().createFolder(*library.folder("\\Local"), c.name), nullptr);
        EXPECT_EQ(library.rig.boxes, std::vector<std::string>{c.box});
    }
    EXPECT_EQ(contentOf(library.local("Drums/Kick.h2p")).empty(), false);
    // Blanks around the name go, as a rename strips them.
    PresetFileFolder* made = library.list->fileOps().createFolder(*library.folder("\\Local"), "  Keys  ");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(fs::is_directory(library.local("Keys")));
    // A new folder is shown at once, so the list's current folder changes with it.
    EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Keys");
}

// A folder's name must fit the file system's 255 bytes (85 characters of three bytes do, 86 do not): a
// longer one is refused with its cause before anything is touched, by a rename and by a new folder alike.
TEST(ModulePresetListFileOps, AFolderNameLongerThanTheFileSystemTakesIsRefusedWithItsCause) {
    FileOpsLibrary library;
    ASSERT_TRUE(library.ready);
    // Three bytes for each character: 85 of them make 255 bytes, just the limit, and one more
    // makes 258. Counting characters would let both pass.
    std::string fits;
    for (int i = 0; i < 85; ++i)
        fits += "\xE9\x9F\xB3";
    const std::string tooLong = fits + "\xE9\x9F\xB3";
    // The end of the message is the same for a rename and a new folder; only the beginning
    // differs.
    const std::string cause =
        "' is too long. A folder name holds at most 255 bytes (fewer characters outside plain ASCII).";
    const std::string rows = library.rows();

    library.rig.boxes.clear();
    EXPECT_FALSE(library.list->fileOps().renameFolder(*library.folder("\\Local\\Bass"), tooLong));
    EXPECT_EQ(library.rig.boxes,
              std::vector<std::string>{"Renaming folder failed|The name '" + tooLong + cause});
    EXPECT_TRUE(fs::exists(library.local("Bass/Deep.h2p")));
    EXPECT_EQ(library.rows(), rows);

    library.rig.boxes.clear();
    // 300 bytes in plain ASCII, to show that the limit holds for one-byte characters too.
    const std::string ascii(300, 'n');
    EXPECT_EQ(library.list->fileOps().createFolder(*library.folder("\\Local"), ascii), nullptr);
    EXPECT_EQ(library.rig.boxes,
              std::vector<std::string>{"Creating folder failed|The name '" + ascii + cause});

    library.rig.boxes.clear();
    // Exactly 255 bytes are accepted, and the long name must reach both the disk and the rows
    // unshortened.
    ASSERT_TRUE(library.list->fileOps().renameFolder(*library.folder("\\Local\\Bass"), fits));
    EXPECT_TRUE(library.rig.boxes.empty());
    EXPECT_TRUE(fs::exists(library.local(fits + "/Deep.h2p")));
    EXPECT_NE(library.idOf("Deep", "\\Local\\" + fits), "");
}

} // namespace module_preset_list_file_ops
