// Duplicating presets and indexing the files of a drop through the list "Presets" of a real library: each
// case checked on disk and in the database file.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/SqliteShell.h"

namespace module_preset_list_duplicate {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string, just like an empty file.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "Local" holds "Pads" (Pad, Soft, Warm), "User" holds "Mine" (Own), the factory bank "Dub" (Tape); Pad
// has the favourite mark 2 and Soft 3.
struct DuplicateLibrary {
    // The presets are written before the list is created, so they are already on disk when it
    // starts. The marks come last, because a mark is stored against a preset's ID and that exists
    // only once the preset has its row. If the library doesn't get ready, no mark is set, which is
    // why the tests assert `ready` before anything else.
    DuplicateLibrary() {
        for (const char* preset : {"Presets/Wendelgram/Pads/Pad.h2p", "Presets/Wendelgram/Pads/Soft.h2p",
                                   "Presets/Wendelgram/Pads/Warm.h2p", "UserPresets/Wendelgram/Mine/Own.h2p",
                                   "FactoryPresets/Wendelgram/Dub/Tape.h2p"})
            rig.writePreset(preset);
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
        if (!ready) return;
        impl().favouriteMarks().setMark(impl().writeConnection(), id(local("Pads/Pad.h2p")), 2);
        impl().favouriteMarks().setMark(impl().writeConnection(), id(local("Pads/Soft.h2p")), 3);
    }
    AM_Presets::DatabaseImpl& impl() const { return list->getDatabase()->getImpl(); }
    fs::path local(const std::string& relative) const { return rig.data / "Presets/Wendelgram" / relative; }
    fs::path factory(const std::string& relative) const {
        return rig.data / "FactoryPresets/Wendelgram" / relative;
    }
    // Answers -1 for a file that has no row in the database.
    int64_t id(const fs::path& file) const { return impl().presetRows().getPresetID(file).value_or(-1); }
    // Keeps two kinds of "no mark" apart: -2 means the file has no row, -1 means it has a row but
    // no mark. A test that expects -1 therefore also proves that the file was indexed.
    int mark(const fs::path& file) const {
        const int64_t preset = id(file);
        return preset < 0 ? -2 : static_cast<int>(impl().favouriteMarks().markOf(preset).value_or(-1));
    }
    // "name|tree path" of the rows named `name`, from the database file.
    std::string rows(const std::string& name) const {
        // Reads through the database file rather than through the running library's objects. The
        // answer has one line per row, so comparing it with a single line also rules out a second
        // row of that name, and "" means no row. `name` goes into the SQL as it is and must hold
        // no single quote.
        return sqliteDump(rig.databaseFile(), "SELECT name, path FROM presets WHERE name='" + name + "';");
    }
    // Shows the folder and answers its listed items of `files`.
    std::vector<PresetListItem*> items(const std::string& treePath, const std::vector<fs::path>& files) {
        // This changes the folder shown, so a test that checks the current folder afterwards
        // starts from `treePath`. The answer has one entry per file in the order of `files`; the
        // pointers are plain lookups and pass no ownership to the caller.
        list->showFolder(list->getRootFolder()->findFolderByPath(treePath, false), false);
        std::vector<PresetListItem*> found;
        for (const fs::path& file : files)
            found.push_back(list->findPresetItem(file));
        return found;
    }
    // Decides where copies go. The tests that depend on the target folder set it explicitly, on or
    // off, before they duplicate.
    void preferUserFolder(bool on) {
        list->getPreferences()[PresetBrowserPreference::alwaysSaveIntoUserFolder].set(on);
    }
    std::vector<fs::path> selection() const {
        // Sorted so that a comparison doesn't depend on the order in which the list holds its
        // selection. The expected paths must be in sorted order too, as "Pad 2", "Soft 2", "Warm
        // 2" are.
        std::vector<fs::path> selected = list->getSelection();
        std::sort(selected.begin(), selected.end());
        return selected;
    }

    // Members are destroyed in reverse order, so the list goes first, while the rig that created
    // it still exists. Keep `rig` above `list`.
    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

TEST(ModulePresetListDuplicate, ACopyIsCountedOnBesideItsSourceKeepsItsMarkAndIsLoaded) {
    DuplicateLibrary library;
    ASSERT_TRUE(library.ready);
    library.preferUserFolder(false);
    // The cases share one library and must run in this order: the copy made by the first is the
    // source of the second. Duplicating "Pad 2" has to give "Pad 3", counting the number on, and
    // not "Pad 2 2".
    const struct {
        const char* source;
        const char* copy;
    } cases[] = {
        {"Pads/Pad.h2p", "Pads/Pad 2.h2p"},
        {"Pads/Pad 2.h2p", "Pads/Pad 3.h2p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Without this, a load from an earlier case or from the start could satisfy the search
        // below.
        library.rig.journal.clear();
        const fs::path copy = library.local(c.copy);
        ASSERT_TRUE(library.list->newFiles().duplicatePresets(
            library.items("\\Local\\Pads", {library.local(c.source)})));
        EXPECT_EQ(bytesOf(copy), bytesOf(library.local(c.source)));
        EXPECT_EQ(library.rows(copy.stem().string()), copy.stem().string() + "|\\Local\\Pads\n");
        // The mark is handed on from copy to copy: Pad has 2, "Pad 2" takes it from Pad, and "Pad
        // 3" takes it from "Pad 2".
        EXPECT_EQ(library.mark(copy), 2);
        EXPECT_NE(std::find(library.rig.journal.begin(), library.rig.journal.end(),
                            "load " + copy.filename().string()),
                  library.rig.journal.end());
        EXPECT_EQ(library.list->getCurrentPresetName(), copy.stem().string());
        // The copy replaces the source in the selection; it isn't added to it.
        EXPECT_EQ(library.selection(), std::vector<fs::path>{copy});
        EXPECT_EQ(library.list->getCurrentFolderPath(), "\\Local\\Pads");
    }
    // With nothing to duplicate the answer is false.
    EXPECT_FALSE(library.list->newFiles().duplicatePresets({}));
}

TEST(ModulePresetListDuplicate, ThreeDuplicatesLoadTheFirstCopyAndLeaveAllThreeSelected) {
    const struct {
        const char* name;
        bool preferUser;
        const char* copyTree;
    } cases[] = {
        {"copies beside their sources", false, "\\Local\\Pads"},
        {"copies into User, which was not shown", true, "\\User"},
    };
    // A new library per case, so that the numbering starts at 2 both times.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DuplicateLibrary library;
        ASSERT_TRUE(library.ready);
        const std::vector<fs::path> sources{library.local("Pads/Pad.h2p"), library.local("Pads/Soft.h2p"),
                                            library.local("Pads/Warm.h2p")};
        library.preferUserFolder(c.preferUser);
        // The cast gives null both when the path isn't found and when the folder is of another
        // type; the assertion stops the case before the pointer is used for the directory.
        auto* copyFolder = dynamic_cast<PresetFileFolder*>(
            library.list->getRootFolder()->findFolderByPath(c.copyTree, true));
        ASSERT_NE(copyFolder, nullptr);
        library.rig.journal.clear();
        // `items` shows "\Local\Pads" first. In the second case the duplication itself must
        // therefore switch the list to "\User", which the check of the current folder proves.
        ASSERT_TRUE(library.list->newFiles().duplicatePresets(library.items("\\Local\\Pads", sources)));
        const fs::path into = copyFolder->getDirectory();
        // The names start at 2 in "User" as well, although the library has no Pad, Soft or Warm
        // there: the number follows from the source's name, not from a clash in the target folder.
        const std::vector<fs::path> copies{into / "Pad 2.h2p", into / "Soft 2.h2p", into / "Warm 2.h2p"};
        EXPECT_EQ(library.list->getCurrentFolderPath(), c.copyTree);
        EXPECT_EQ(library.selection(), copies);
        EXPECT_EQ(library.list->getSelectedPresets().size(), 3u) << "the selected copies are listed";
        std::vector<std::string> loads;
        // The journal can hold other lines, so the loads are picked out first. Comparing the whole
        // result shows that "Pad 2" was loaded once and that the other two copies were not loaded
        // at all.
        std::copy_if(library.rig.journal.begin(), library.rig.journal.end(), std::back_inserter(loads),
                     [](const std::string& line) { return line.starts_with("load "); });
        EXPECT_EQ(loads, std::vector<std::string>{"load Pad 2.h2p"});
        EXPECT_EQ(library.list->getCurrentPresetName(), "Pad 2");
        // Marks follow their own sources: Pad's 2, Soft's 3, and -1 for the copy of Warm, which is
        // indexed but has no mark to inherit.
        EXPECT_EQ(
            (std::vector<int>{library.mark(copies[0]), library.mark(copies[1]), library.mark(copies[2])}),
            (std::vector<int>{2, 3, -1}));
    }
}

TEST(ModulePresetListDuplicate, WithTheUserPreferenceCopiesFromOutsideUserGoIntoIt) {
    const struct {
        const char* name;
        bool preferUser;
        const char* folder;
        const char* source;   // below the folder's directory
        const char* copyTree; // the copy's tree path
        const char* copy;     // its name
    } cases[] = {
        {"a preset of Local goes to User", true, "\\Local\\Pads", "Pad.h2p", "\\User", "Pad 2"},
        {"a factory preset goes to User", true, "\\Factory\\Dub", "Tape.h2p", "\\User", "Tape 2"},
        {"a preset below User stays beside its source", true, "\\User\\Mine", "Own.h2p", "\\User\\Mine",
         "Own 2"},
        {"without the preference a copy stays beside its source", false, "\\Local\\Pads", "Pad.h2p",
         "\\Local\\Pads", "Pad 2"},
        {"without the preference a factory preset's copy goes to User: the installation's folder takes no "
         "file",
         false, "\\Factory\\Dub", "Tape.h2p", "\\User", "Tape 2"},
    };
    // Several cases expect the same name, such as "Tape 2" in "\User" with and without the
    // preference. In a shared library the later one would meet the earlier copy, so each case gets
    // its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DuplicateLibrary library;
        ASSERT_TRUE(library.ready);
        library.preferUserFolder(c.preferUser);
        auto* folder =
            dynamic_cast<PresetFileFolder*>(library.list->getRootFolder()->findFolderByPath(c.folder, true));
        auto* copyFolder = dynamic_cast<PresetFileFolder*>(
            library.list->getRootFolder()->findFolderByPath(c.copyTree, true));
        ASSERT_TRUE(folder != nullptr && copyFolder != nullptr);
        // Source and copy paths are built from the folders' own directories, so the table needs
        // only tree paths and names. For the factory case that is "Tape.h2p" below the directory
        // of "\Factory\Dub" and "Tape 2.h2p" in that of "\User".
        const fs::path source = folder->getDirectory() / c.source;
        const fs::path copy = copyFolder->getDirectory() / (std::string(c.copy) + ".h2p");
        ASSERT_TRUE(library.list->newFiles().duplicatePresets(library.items(c.folder, {source})));
        EXPECT_EQ(bytesOf(copy), bytesOf(source));
        EXPECT_EQ(library.rows(c.copy), std::string(c.copy) + "|" + c.copyTree + "\n");
        EXPECT_EQ(library.list->getCurrentFolderPath(), c.copyTree) << "the copy's folder is shown";
    }
}

TEST(ModulePresetListDuplicate, ACopyThatCannotBeMadeIsNeitherIndexedNorMarked) {
    const struct {
        const char* name;
        bool pipe; // else the source is gone
        bool told;
    } cases[] = {
        {"a source that is gone is reported", false, true},
        {"a source no copy can read (a pipe)", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DuplicateLibrary library;
        ASSERT_TRUE(library.ready);
        library.preferUserFolder(false);
        const fs::path source = library.local("Pads/Pad.h2p");
        // The item is fetched while the file still exists. Removing the file afterwards leaves the
        // list with an entry that no longer matches the disk, which is the state under test.
        std::vector<PresetListItem*> items = library.items("\\Local\\Pads", {source});
        fs::remove(source);
        // The pipe takes the path of the removed preset, since mkfifo fails if something is
        // already there. The path then exists but is no regular file. Opening a pipe for reading
        // normally blocks until a writer opens it, so a copy that tried this would hang the test.
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(source.c_str(), 0644), 0);
        }
        library.rig.boxes.clear();
        // The answer is true although no copy was made, so it can't be read as "a copy exists";
        // the checks of the disk and the rows settle that.
        EXPECT_TRUE(library.list->newFiles().duplicatePresets(items));
        // symlink_status looks at the directory entry itself, so even a dangling link under the
        // copy's name would count as something left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(library.local("Pads/Pad 2.h2p"))));
        EXPECT_EQ(library.rows("Pad 2"), "");
        // An assertion, because the text of the first box is read next. The pipe case must stay
        // silent.
        ASSERT_EQ(library.rig.boxes.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_TRUE(library.rig.boxes[0].starts_with("Files/Folder Changed Error|"));
        }
    }
}

TEST(ModulePresetListDuplicate, UnpackedFilesAreIndexedWithTheirOriginsMarksAndAKnownFileKeepsItsID) {
    DuplicateLibrary library;
    ASSERT_TRUE(library.ready);
    const fs::path known = library.local("Pads/Pad.h2p");
    // Taken before the file is registered again, to show afterwards that the row was updated and
    // not replaced by a new one.
    const int64_t knownId = library.id(known);
    // The drag source wrote a new version over Pad and three new files.
    std::ofstream(known, std::ios::binary) << "/*@Meta\nAuthor:\n'New'\n*/\n#AM=Wendelgram\n#cm=main\n";
    // Fresh and Plain are ordinary new presets. "._Fresh.h2p" has a preset's extension but must
    // get no row.
    for (const char* name : {"Pads/Fresh.h2p", "Pads/Plain.h2p", "Pads/._Fresh.h2p"})
        library.rig.writePreset(fs::path("Presets/Wendelgram") / name);
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // files are registered.
    std::ofstream(library.local("Pads/notes.txt")) << "not a preset";
    library.rig.messages.clear();

    // Fewer origins than paths: the last ones have none.
    library.list->newFiles().registerUnpackedPresets(
        {known, library.local("Pads/Fresh.h2p"), library.local("Pads/._Fresh.h2p"),
         library.local("Pads/notes.txt"), library.local("Pads/Plain.h2p")},
        {std::nullopt, library.local("Pads/Soft.h2p")});
    // Paths and origins pair up by position. Pad is paired with nullopt and keeps its own mark 2,
    // Fresh is paired with Soft and takes its 3, and the remaining three paths have no origin.
    EXPECT_EQ(library.id(known), knownId);
    EXPECT_EQ(library.mark(known), 2);
    // The author comes from the rewritten file, so the known row was read afresh under its old ID.
    EXPECT_EQ(library.impl().presetRows().getPresetMeta(knownId).author, "New");
    EXPECT_EQ(library.rows("Pad"), "Pad|\\Local\\Pads\n");
    EXPECT_EQ(library.mark(library.local("Pads/Fresh.h2p")), 3) << "the origin's mark";
    // -1 and not -2: Plain has its row, only without a mark.
    EXPECT_EQ(library.mark(library.local("Pads/Plain.h2p")), -1);
    EXPECT_EQ(library.rows("._Fresh"), "");
    EXPECT_EQ(library.rows("notes"), "");
    EXPECT_TRUE(
        std::any_of(library.rig.messages.begin(), library.rig.messages.end(), [](const auto& message) {
            return message.message == AM_PresetListMessage::kFoldersChanged;
        }));
}

TEST(ModulePresetListDuplicate, ADroppedFileIsIndexedOnceAndOneReplacingAKnownPresetKeepsItsIDAndMark) {
    DuplicateLibrary library;
    ASSERT_TRUE(library.ready);
    const fs::path soft = library.local("Pads/Soft.h2p");
    const int64_t softId = library.id(soft);
    // Soft is already indexed, so writing over it stands for a drop that replaces a known preset:
    // new content under an old path.
    std::ofstream(soft, std::ios::binary) << "/*@Meta\nAuthor:\n'Dropped'\n*/\n#AM=Wendelgram\n#cm=main\n";
    for (const char* name : {"Pads/Drop.h2p", "Pads/._Drop.h2p"})
        library.rig.writePreset(fs::path("Presets/Wendelgram") / name);
    // `answer` and `row` are separate because they can differ: the resource fork is answered with
    // true and still gets no row, while a folder is answered with false.
    const struct {
        const char* name;
        fs::path path;
        bool answer;
        const char* row;
    } cases[] = {
        {"a new preset", library.local("Pads/Drop.h2p"), true, "Drop|\\Local\\Pads\n"},
        {"a known preset replaced", soft, true, "Soft|\\Local\\Pads\n"},
        {"a resource fork", library.local("Pads/._Drop.h2p"), true, ""},
        {"a folder", library.local("Pads"), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library.list->newFiles().addDroppedFile(c.path), c.answer);
        EXPECT_EQ(library.rows(c.path.stem().string()), c.row);
    }
    // Checked after all the drops: Soft keeps its ID and its mark 3, while the author shows that
    // the new content was read.
    EXPECT_EQ(library.id(soft), softId);
    EXPECT_EQ(library.mark(soft), 3);
    EXPECT_EQ(library.impl().presetRows().getPresetMeta(softId).author, "Dropped");
}

} // namespace module_preset_list_duplicate
