// The tag, untagged and duplicate-name folders of a started library: their counts and lists against the
// sqlite3 tool's own queries over the same database file, in several display scopes and with and without
// junk; the drop answers and drops of presets dragged in code, checked in the database and the files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetLibraryRig.h"
#include "presets/library/PresetTagFolder.h"
#include "support/LogCapture.h"
#include "support/SqliteShell.h"

namespace {

namespace fs = std::filesystem;

// "Local" holds Pads (Warm Pad: Echo "Tape Echo" and Warm; Cold: Dark and Space "Shimmer", favourite 2),
// Bass (Deep: Warm and Features "Bass", junk; Plain: only the tag 15000; ours.fxp) and Bass2 (Warm Pad:
// Warm); "User" holds Deep without tags. The duplicate-names folder is on.
struct TagFolderLibrary {
    // The files and the preference have to be in place before the list is created, because
    // starting the library reads them in. The marks and the tag 15000 come after the start, as
    // they need the preset numbers that the database gives out by then.
    TagFolderLibrary() {
        write("Pads/Warm Pad.h2p", "Categories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n");
        write("Pads/Cold.h2p", "Categories:\n'Space:Shimmer'\n\nCharacter:\n'Dark'\n");
        write("Bass/Deep.h2p", "Character:\n'Warm'\n\nFeatures:\n'Bass'\n");
        write("Bass/Plain.h2p", "");
        write("Bass2/Warm Pad.h2p", "Character:\n'Warm'\n");
        rig.writePreset("UserPresets/Wendelgram/Deep.h2p");
        fs::copy_file(fs::path(WENDELGRAM_TEST_FIXTURES) / "presets/kinds/ours.fxp", file("Bass/ours.fxp"));
        rig.values[{"PresetBrowser", "Duplicate Names Folder"}] = "YES";
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
        // When the start fails no row is touched, since there may be none. Each test therefore
        // asserts `ready` before it uses the library.
        if (!ready) return;
        // Mark 0 is the junk mark. It is kept in tagMap as tagID 0 beside the real tags, and the
        // favourite mark 2 of Cold likewise as tagID 2, so both turn up in tagsOf.
        impl().favouriteMarks().setMark(impl().writeConnection(), id("Bass/Deep.h2p"), 0);
        impl().favouriteMarks().setMark(impl().writeConnection(), id("Pads/Cold.h2p"), 2);
        // 15000 lies below 20000, where the tags that the [no Tags] query looks at begin, so Plain
        // has a row in tagMap and still counts as untagged.
        impl().presetRows().addTag(id("Bass/Plain.h2p"), 15000);
    }
    void write(const std::string& relative, const std::string& meta) const {
        fs::create_directories(file(relative).parent_path());
        std::ofstream(file(relative), std::ios::binary) << "/*@Meta\n"
                                                        << meta << "*/\n#AM=Wendelgram\n#cm=main\n";
    }
    fs::path file(const std::string& relative) const { return rig.data / "Presets/Wendelgram" / relative; }
    AM_Presets::DatabaseImpl& impl() const { return list->getDatabase()->getImpl(); }
    int64_t id(const std::string& relative) const {
        // A path without a row gives -1 instead of failing, so a mistyped name shows up only in
        // the assertion that uses the number.
        return impl().presetRows().getPresetID(file(relative)).value_or(-1);
    }
    // Looks the number up in the running catalogue, so that no test has to write it down. A
    // missing group or tag throws, which fails the test with the name instead of handing on a null
    // pointer.
    int64_t tag(const char* group, const char* name) const {
        const AM_Tags::TagGroup* found =
            impl().tagCatalogue().findGroupByName(group, AM_Tags::compareExactly);
        const AM_Tags::Tag* tag =
            found != nullptr ? found->findTagByPrimaryName(name, AM_Tags::compareExactly) : nullptr;
        if (tag == nullptr) throw std::runtime_error(std::string("no tag ") + name);
        return tag->tagID;
    }
    // Answers a reference, so a path that is not found has to throw. The root is answered directly
    // and not searched for by path.
    PresetFolder& folder(const std::string& path) const {
        if (path == "\\") return *list->getRootFolder();
        PresetFolder* found = list->getRootFolder()->findFolderByPath(path, false);
        if (found == nullptr) throw std::runtime_error("no folder " + path);
        return *found;
    }
    // Reads the database file with the separate tool, so a check sees what was really written and
    // not what the list keeps in memory.
    std::string sqlite(const std::string& sql) const { return sqliteDump(rig.databaseFile(), sql); }
    // The tag numbers the database file holds for the preset, in order.
    std::string tagsOf(const std::string& relative) const {
        // The inner SELECT sorts the numbers before they are joined. A preset without any row
        // joins to NULL, which the tool prints as an empty line, so the answer is then "\n".
        return sqlite("SELECT group_concat(tagID, ',') FROM (SELECT tagID FROM tagMap WHERE presetID = " +
                      std::to_string(id(relative)) + " ORDER BY tagID);");
    }
    std::string header(const std::string& relative) const {
        // Reads the whole file, not only the part between the comment marks. A file that can't be
        // opened gives an empty string, in which no text is found.
        std::ifstream in(file(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Members are destroyed in reverse order, so the list goes first, while the rig that created
    // it and holds its files is still there.
    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

// The rows "path|name", sorted, of a folder's list and of the tool's answer.
std::vector<std::string> tagFolderRows(PresetFolder& folder) {
    // Each row has the form of the tool's `p.path || '|' || p.name`. Both sides are sorted, so the
    // order of a folder's list is not checked, but a missing or doubled row is.
    std::vector<std::string> rows;
    for (const PresetListItem& item : folder.getPresets())
        rows.push_back(item.getEntry()->dbFolder + "|" + item.getEntry()->name);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// An empty answer from the tool gives no lines at all, which stands for a folder with a count of
// 0.
std::vector<std::string> tagFolderLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A drag of plug-in presets made in code, as the preset list starts one (copy, and the move and copy
// labels allowed).
struct TagFolderDrag {
    // A path that begins with '/' is taken as it is, any other is looked up in the library's own
    // preset folder. No path may be empty, since its first character is read.
    TagFolderDrag(const TagFolderLibrary& library, const std::vector<std::string>& relatives,
                  bool ctrl = false, bool promised = false, AM_Clipboard::Type type = 3) {
        AM_Clipboard::PathList paths;
        for (const std::string& relative : relatives)
            paths.push_back(relative.front() == '/' ? fs::path(relative) : library.file(relative));
        // A promised item has a type but no paths, and here no promiser either, so `relatives`
        // plays no part in it.
        if (promised)
            core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(nullptr, type));
        else
            core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(type, paths));
        core.getClipboard().allowedOperations = PresetFolder::kDefaultOperations;
        core.modifiers = ctrl ? AM_DragDrop::kModifierCtrl : 0;
    }

    // The session is built on the core, so the core must be declared first.
    AM_DragDrop::SessionCore core;
    AM_DragDrop::Session session{core};
};

// Goes through 4 folders, 4 scopes and both junk settings, 32 combinations in all. The expected
// rows come from SQL put together here, independent of the folders' own queries.
TEST(PresetTagFolder, CountsAndListsAreThoseTheDatabaseHolds) {
    TagFolderLibrary library;
    ASSERT_TRUE(library.ready);
    const std::string warm = std::to_string(library.tag("Character", "Warm"));
    const std::string tape = std::to_string(library.tag("Echo", "Tape Echo"));
    const struct {
        const char* folder;
        std::string condition; // the tool's own test of a preset row "p"
        // False for the duplicate names, whose list keeps junk presets whatever the setting: Deep
        // in Bass is junk and is still expected there at the end of this test.
        bool junkCounts;       // junk is left out unless ShowJunk
    } kinds[] = {
        {"\\Tags\\Character\\Warm", "p.presetID IN (SELECT presetID FROM tagMap WHERE tagID = " + warm + ")",
         true},
        {"\\Tags\\Categories\\Echo\\Tape Echo",
         "p.presetID IN (SELECT presetID FROM tagMap WHERE tagID = " + tape + ")", true},
        {"\\Tags\\[no Tags]", "p.presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID >= 20000)", true},
        {"\\Duplicate Names", "(SELECT COUNT(*) FROM presets q WHERE q.name = p.name) > 1", false},
    };
    for (const char* scope : {"\\", "\\Local\\Bass", "\\Local\\Pads", "\\User"}) {
        library.list->selectFolder(&library.folder(scope));
        for (const bool showJunk : {false, true}) {
            // The call only flips the setting, which carries over from the scope before: that one
            // ended with junk shown, so the next has to flip it back first.
            if (library.list->showsJunk() != showJunk) library.list->toggleShowJunk();
            for (const auto& kind : kinds) {
                SCOPED_TRACE(std::string(kind.folder) + " in " + scope + (showJunk ? " with junk" : ""));
                std::string where = kind.condition;
                // The scope takes in its own path and whatever lies below it. For "\Local\Bass"
                // (11 characters) the first 12 characters are compared with "\Local\Bass\", so
                // "\Local\Bass2" does not match. The root needs no condition.
                if (std::string(scope) != "\\")
                    where += " AND (p.path = '" + std::string(scope) + "' OR substr(p.path, 1, length('" +
                             scope + "') + 1) = '" + scope + "\\')";
                if (kind.junkCounts && !showJunk)
                    where += " AND p.presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID = 0)";
                const std::vector<std::string> expected = tagFolderLines(
                    library.sqlite("SELECT p.path || '|' || p.name FROM presets p WHERE " + where + ";"));
                PresetFolder& folder = library.folder(kind.folder);
                // The count and the list are asked for separately, so each is held against the
                // same rows.
                EXPECT_EQ(folder.getPresetCount(), static_cast<int>(expected.size()));
                EXPECT_EQ(tagFolderRows(folder), expected);
            }
        }
    }
    // The fixture reaches what the table is for: junk left out, a tag between 10000 and 19999 that does
    // not count, a name repeated in another domain.
    library.list->selectFolder(library.list->getRootFolder());
    // The loops end in "\User" with junk shown, so the scope and the setting are both put back
    // before the fixed lists are compared.
    if (library.list->showsJunk()) library.list->toggleShowJunk();
    // Three presets carry Warm at this point, but Deep is junk and drops out.
    EXPECT_EQ(tagFolderRows(library.folder("\\Tags\\Character\\Warm")),
              (std::vector<std::string>{"\\Local\\Bass2|Warm Pad", "\\Local\\Pads|Warm Pad"}));
    const auto untagged = tagFolderRows(library.folder("\\Tags\\[no Tags]"));
    EXPECT_NE(std::find(untagged.begin(), untagged.end(), "\\Local\\Bass|Plain"), untagged.end());
    // The namesake of Deep lies in "\User", outside the scope: names are compared over the whole
    // library, and only the list is cut to the scope. Warm Pad of Bass2 is a duplicate too and
    // would appear if the scope were matched as a bare prefix.
    library.list->selectFolder(&library.folder("\\Local\\Bass"));
    EXPECT_EQ(tagFolderRows(library.folder("\\Duplicate Names")),
              std::vector<std::string>{"\\Local\\Bass|Deep"})
        << "\\Local\\Bass takes in nothing of \\Local\\Bass2";
}

TEST(PresetTagFolder, DropAnswersFollowWhatTheDroppedPresetsCarry) {
    TagFolderLibrary library;
    ASSERT_TRUE(library.ready);
    const struct {
        const char* name;
        const char* folder;
        std::vector<std::string> dropped;
        bool ctrl;
        bool promised;
        // The presets the drop would change, not those dragged: with two dropped, one of which has
        // Warm already, 1 is expected. Such a mix is answered with adding even under Ctrl.
        int32_t items;
        const char* text;
        int32_t operation;
    } cases[] = {
        {"one preset with the tag",
         "\\Tags\\Character\\Warm",
         {"Pads/Warm Pad.h2p"},
         false,
         false,
         0,
         "Preset has already Tag %1",
         0},
        {"two presets with the tag",
         "\\Tags\\Character\\Warm",
         {"Pads/Warm Pad.h2p", "Bass2/Warm Pad.h2p"},
         true,
         false,
         0,
         "Presets have already Tag %1",
         0},
        {"some with the tag: only added",
         "\\Tags\\Character\\Warm",
         {"Pads/Warm Pad.h2p", "Bass/Plain.h2p"},
         true,
         false,
         1,
         "Add Tag %1",
         32},
        {"none with the tag",
         "\\Tags\\Character\\Warm",
         {"Bass/Plain.h2p", "Pads/Cold.h2p"},
         false,
         false,
         2,
         "Add Tag %1",
         32},
        {"none with the tag, Ctrl",
         "\\Tags\\Character\\Warm",
         {"Bass/Plain.h2p"},
         true,
         false,
         1,
         "Change Tag To %1",
         16},
        {"not an .h2p preset",
         "\\Tags\\Character\\Warm",
         {"Bass/ours.fxp"},
         false,
         false,
         0,
         "Not Allowed",
         0},
        {"a file outside the library",
         "\\Tags\\Character\\Warm",
         {"/tmp/Elsewhere.h2p"},
         false,
         false,
         0,
         "Not Allowed",
         0},
        {"promised presets", "\\Tags\\Character\\Warm", {}, false, true, 0, "Not Allowed", 0},
        {"presets with tags onto [no Tags]",
         "\\Tags\\[no Tags]",
         {"Pads/Warm Pad.h2p", "Bass/Plain.h2p", "/User/Deep.h2p"},
         false,
         false,
         2,
         "Remove All Tags",
         16},
        {"a preset without tags onto [no Tags]",
         "\\Tags\\[no Tags]",
         {"/User/Deep.h2p"},
         false,
         false,
         0,
         "Not Allowed",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> dropped = c.dropped;
        // The place of the user preset is known only once the rig exists, so the table holds a
        // short name that is swapped here. "/tmp/Elsewhere.h2p" stays as written.
        for (std::string& path : dropped)
            if (path == "/User/Deep.h2p")
                path = library.rig.placed("UserPresets/Wendelgram/Deep.h2p").string();
        TagFolderDrag drag(library, dropped, c.ctrl, c.promised);
        PresetFolder& folder = library.folder(c.folder);
        const AM_DragDrop::DropAction answer = folder.getDropAction(drag.session);
        EXPECT_EQ(answer.itemCount, c.items);
        EXPECT_EQ(answer.actionText, c.text);
        EXPECT_EQ(answer.operation, c.operation);
        // The text keeps its placeholder and the tag's name travels apart in insertText. Every
        // case with such a text uses the Warm folder.
        if (answer.actionText.find("Tag %1") != std::string::npos) {
            EXPECT_EQ(answer.insertText, "Warm");
        }
    }
}

TEST(PresetTagFolder, AListOfAnotherKindTakesNothingAndSaysWhy) {
    TagFolderLibrary library;
    ASSERT_TRUE(library.ready);
    auto other = library.rig.create("Presets", "main", static_cast<PresetListKind>(1));
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*other));
    for (const char* path : {"\\Tags\\Character\\Warm", "\\Tags\\[no Tags]"}) {
        SCOPED_TRACE(path);
        // Searched in the second list directly, because library.folder() looks only in the first
        // one.
        PresetFolder* folder = other->getRootFolder()->findFolderByPath(path, false);
        ASSERT_NE(folder, nullptr);
        TagFolderDrag drag(library, {"Bass/Plain.h2p"});
        // A new capture for each folder, so the message of the first can't satisfy the check for
        // the second.
        LogCapture log;
        EXPECT_EQ(folder->getDropAction(drag.session).actionText, "Not Allowed");
        EXPECT_FALSE(folder->performDrop(drag.session));
        EXPECT_TRUE(log.contains("unsupported type"));
    }
    EXPECT_EQ(library.tagsOf("Bass/Plain.h2p"), "15000\n");
}

// The steps build on each other: what a drop leaves behind is what the next ones start from, down
// to the two presets that still carry Warm at the end. Moving or leaving out a step changes the
// later expected tags.
TEST(PresetTagFolder, DropsAddChangeAndRemoveTagsInTheDatabaseAndTheFiles) {
    TagFolderLibrary library;
    ASSERT_TRUE(library.ready);
    const int64_t warm = library.tag("Character", "Warm");
    const int64_t bright = library.tag("Character", "Bright");
    const int64_t shimmer = library.tag("Space", "Shimmer");
    const int64_t bass = library.tag("Features", "Bass");
    // Sorts as tagsOf does and adds the tool's newline, so the tags can be given in any order.
    const auto ids = [](std::vector<int64_t> tags) {
        std::sort(tags.begin(), tags.end());
        std::string text;
        for (const int64_t tag : tags) {
            if (!text.empty()) text += ',';
            text += std::to_string(tag);
        }
        return text + "\n";
    };

    // Each drop gets a fresh drag, and the folder is asked for its answer before the drop on the
    // same session.
    const auto drop = [&](const char* folder, const std::vector<std::string>& presets, bool ctrl) {
        TagFolderDrag drag(library, presets, ctrl);
        PresetFolder& target = library.folder(folder);
        target.getDropAction(drag.session);
        return target.performDrop(drag.session);
    };
    // Added beside what the preset has.
    EXPECT_TRUE(drop("\\Tags\\Character\\Warm", {"Bass/Plain.h2p"}, false));
    EXPECT_EQ(library.tagsOf("Bass/Plain.h2p"), ids({15000, warm}));
    EXPECT_NE(library.header("Bass/Plain.h2p").find("Warm"), std::string::npos);
    // A change onto a sub-group's tag takes the tags of every sibling sub-group, no other.
    EXPECT_TRUE(drop("\\Tags\\Categories\\Space\\Shimmer", {"Pads/Warm Pad.h2p"}, true));
    // Tape Echo goes because Echo and Space are both sub-groups of Categories. Warm belongs to
    // Character and stays.
    EXPECT_EQ(library.tagsOf("Pads/Warm Pad.h2p"), ids({shimmer, warm}));
    EXPECT_EQ(library.header("Pads/Warm Pad.h2p").find("Tape Echo"), std::string::npos);
    EXPECT_NE(library.header("Pads/Warm Pad.h2p").find("Shimmer"), std::string::npos);
    // A change onto a top-level group's tag takes that group's tags.
    EXPECT_TRUE(drop("\\Tags\\Character\\Bright", {"Bass/Deep.h2p"}, true));
    // Only Warm makes way for Bright. The junk mark 0 and the tag of Features are outside the
    // group and stay.
    EXPECT_EQ(library.tagsOf("Bass/Deep.h2p"), ids({0, bass, bright}));
    // All tags off, the favourite mark stays.
    EXPECT_TRUE(drop("\\Tags\\[no Tags]", {"Pads/Cold.h2p", "Bass/Plain.h2p"}, false));
    EXPECT_EQ(library.tagsOf("Pads/Cold.h2p"), "2\n");
    // 15000 goes together with Warm, although it does not count as a tag for the [no Tags] folder.
    EXPECT_EQ(library.tagsOf("Bass/Plain.h2p"), "\n");
    EXPECT_EQ(library.header("Pads/Cold.h2p").find("Dark"), std::string::npos);
    // Nothing dropped takes nothing.
    EXPECT_FALSE(drop("\\Tags\\Character\\Warm", {"Bass/ours.fxp"}, false));

    // The tag taken off the listed presets of its folder.
    PresetFolder& warmFolder = library.folder("\\Tags\\Character\\Warm");
    EXPECT_EQ(warmFolder.getRemoveLabel(), "Remove Tag 'Warm'");
    library.list->showFolder(&warmFolder, false);
    // Left are the Warm Pads of Pads and Bass2: Deep lost the tag to Bright, and Plain lost it
    // with all its tags.
    ASSERT_EQ(library.list->getPresets().size(), 2u);
    std::vector<PresetListItem*> items;
    // The pointers lead into the list's own items, so the list must not be filled anew before
    // removeFromPresets is called.
    for (const PresetListItem& item : library.list->getPresets())
        items.push_back(const_cast<PresetListItem*>(&item));
    warmFolder.removeFromPresets(items);
    // Counts over the whole table, so a Warm left on any preset would show.
    EXPECT_EQ(library.sqlite("SELECT COUNT(*) FROM tagMap WHERE tagID = " + std::to_string(warm) + ";"),
              "0\n");
    EXPECT_EQ(library.header("Bass2/Warm Pad.h2p").find("Warm"), std::string::npos);
}

TEST(PresetTagFolder, ATagFolderShowsOnlyChildrenThatHoldPresets) {
    TagFolderLibrary library;
    ASSERT_TRUE(library.ready);
    const AM_Tags::Description& catalogue = library.impl().tagCatalogue();
    PresetFolder& warm = library.folder("\\Tags\\Character\\Warm");
    const auto childTag = [&](const char* name) {
        const AM_Tags::TagGroup* group = catalogue.findGroupByName("Character", AM_Tags::compareExactly);
        return std::make_unique<PresetTagFolder>(*group->findTagByPrimaryName(name, AM_Tags::compareExactly),
                                                 false);
    };
    // The parent takes over the folder, and the plain pointer is kept to count it. The counts have
    // to be taken before getChildren is asked, as they decide which children show.
    PresetFolder* bright = warm.adoptChild(childTag("Bright"));
    PresetFolder* clean = warm.adoptChild(childTag("Clean"));
    bright->updateCount();
    clean->updateCount();
    EXPECT_TRUE(warm.getChildren().empty()) << "sub-tag folders without presets";
    PresetFolder* dark = warm.adoptChild(childTag("Dark"));
    dark->updateCount();
    // Bright and Clean are still adopted, but only Dark has a preset, namely Cold.
    EXPECT_EQ(warm.getChildren(), std::vector<PresetFolder*>{dark});
    EXPECT_EQ(dark->getDisplayName(), "Dark (1)");
}

TEST(PresetTagFolder, OnlyARenameMakesTheDuplicateNamesCountStale) {
    TagFolderLibrary library;
    ASSERT_TRUE(library.ready);
    PresetFolder& duplicates = library.folder("\\Duplicate Names");
    for (int field = 1; field <= 7; ++field) {
        SCOPED_TRACE(presetFieldName(field));
        // Counts anew in each pass, which clears the stale state that field 4 leaves behind, so
        // field 5 starts from a valid count.
        duplicates.updateCount();
        duplicates.onPresetFieldChanged(field);
        EXPECT_EQ(duplicates.isCountStale(), field == 4);
        // The 4 are the two Warm Pads and the two Deeps. A stale count is shown as "(*)" until the
        // next updateCount.
        EXPECT_EQ(duplicates.getDisplayName(), field == 4 ? "Duplicate Names (*)" : "Duplicate Names (4)");
    }
}

} // namespace
