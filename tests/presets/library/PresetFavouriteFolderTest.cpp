// The "Favourites" branch and the "Junk" folder on a real library: mark names and graphics, counts and
// lists read back with the sqlite3 tool, drop answers and drops with drags made in code, favourites files
// imported with the scripted dialog provider's answers, and the favourites file a drag promises.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_FavouritesFile.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/files/AM_PresetTexts.h"
#include "presets/library/PresetFavouriteFolder.h"
#include "presets/library/VirtualFolderRig.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs the favourite folders against a library built on disk and checks each change they make by
// reading the tagMap table with the sqlite3 tool, so a folder is not judged by its own counts
// alone. A mark's number doubles as its tagID, and 0 stands for Junk. The fixture sets the marks
// and attaches the folders; the tests then build a drag, ask getDropAction for the answer and let
// performDrop act on it. Tests on the library must assert ready first, since the fixture's folders
// stay null otherwise. Where a drop may ask a question, a ScriptedDialogProvider has to exist and
// hold its answer before the drop.
constexpr AM_Clipboard::Type kFavouritesType = 9;

// The library with its favourites: b1 and b2 Favourite 2, c1 Favourite 3, q1 Favourite 1, c2 junk; the
// branch "Favourites" with the folders of marks 1 to 4 and "Junk" beside it.
struct FavouritesLibrary : VirtualFolderLibrary {
    // When the base could not build the library, the constructor stops here and leaves favourites
    // and junk null. That is why a test asserts ready before it calls mark().
    FavouritesLibrary() {
        if (!ready) return;
        for (const auto& [relative, number] :
             std::vector<std::pair<std::string, int>>{{"Bass/b1.h2p", 2},
                                                      {"Bass/b2.h2p", 2},
                                                      {"Bass2/c1.h2p", 3},
                                                      {"O'Neil [*]/q1.h2p", 1},
                                                      {"Bass2/c2.h2p", 0}})
            impl().favouriteMarks().setMark(impl().writeConnection(), id(relative), number);
        // Ownership goes to the tree with the unique_ptr; the fixture keeps a plain pointer for
        // the tests.
        favourites = attach(std::make_unique<PresetFavouriteParentFolder>());
        // The children are adopted in rising order from 1, so mark n sits at index n - 1. mark()
        // counts on this order.
        for (int number = 1; number <= 4; ++number)
            favourites->adoptChild(std::make_unique<PresetFavouriteFolder>(number));
        // Junk is attached beside the branch and not as its child, so it takes up no index among
        // the favourites.
        junk = attach(std::make_unique<PresetFavouriteFolder>(0));
    }
    // Valid for 0 to 4 once the library is ready. For example mark(3) reads child 2, while 0
    // bypasses the children and gives the junk folder. The cast is unchecked and holds because the
    // constructor adopts PresetFavouriteFolder children here.
    PresetFavouriteFolder* mark(int number) const {
        return number == 0 ? junk
                           : static_cast<PresetFavouriteFolder*>(favourites->getChildren()[number - 1]);
    }
    // Joins on tagMap alone, so neither the selected folder nor the ShowJunk setting can change
    // the result. The tool prints one name per line: two presets give "b1\nb2\n", and a mark
    // without presets gives an empty string.
    std::string marked(int number) const {
        return sqlite(
            "SELECT p.name FROM presets p JOIN tagMap m ON m.presetID = p.presetID WHERE m.tagID = " +
            std::to_string(number) + " ORDER BY p.name;");
    }
    // A favourites file of this library (the mark given, else every favourite mark).
    fs::path favouritesFile(const std::string& name, std::optional<int> mark) const {
        // The file lies in the fixture's own temporary folder, outside the library's presets, and
        // stays usable as long as the fixture lives.
        const fs::path file = files.path / name;
        // A mark of 0 is a real choice, junk alone, and differs from an empty optional, which asks
        // for the favourite marks together.
        list->getDatabase()->getImpl().favouriteMarks().writeFile(file, "ZIVO", "Wendelgram", "Wendelgram",
                                                                  mark);
        return file;
    }

    TempFolder files{"favfiles"};
    // Both pointers are borrowed from the folder tree and must not be deleted here.
    PresetFavouriteParentFolder* favourites = nullptr;
    PresetFavouriteFolder* junk = nullptr;
};

// Keeps the order in which the folder lists its presets. Comparing the result with marked()
// therefore also checks that the folder lists by name.
std::vector<std::string> listedPresetNames(PresetFolder& folder) {
    std::vector<std::string> names;
    for (const PresetListItem& item : folder.getPresets())
        names.push_back(item.getEntry()->name);
    return names;
}

// Ends each line with a newline, the last one too, to match the sqlite3 tool's output: {"b1",
// "b2"} becomes "b1\nb2\n" and an empty list becomes an empty string.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(PresetFavouriteFolders, MarksAreNamedAndDrawnByNumber) {
    // The cases sit on the edges of the named range: -1 and 98 still have a name and an icon,
    // while -2 and 99 get "?" and no icon.
    const struct {
        int mark;
        const char* name;
        std::optional<std::string> icon;
    } cases[] = {
        {0, "Junk", "JunkIcon"},         {-1, "None", "FavIcon-None"},
        {3, "Favourite 3", "FavIcon-3"}, {98, "Favourite 98", "FavIcon-98"},
        {99, "?", std::nullopt},         {-2, "?", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        EXPECT_EQ(favouriteMarkName(c.mark), c.name);
        EXPECT_EQ(favouriteMarkIconName(c.mark), c.icon);
        RecordingListOwner owner;
        // Null is expected even for a mark that has an icon name. What counts is the name the
        // owner recorded on being asked.
        EXPECT_EQ(favouriteMarkIcon(c.mark, owner), nullptr);
        // For a mark without an icon the owner must not be asked at all, hence the empty list.
        EXPECT_EQ(owner.graphicsAsked,
                  c.icon ? std::vector<std::string>{*c.icon} : std::vector<std::string>{});
        // This folder has no parent and no library, so its name has to come from the number alone.
        PresetFavouriteFolder folder(c.mark);
        EXPECT_EQ(folder.getName(), c.name);
    }
}

TEST(PresetFavouriteFolders, CountsAndListsAreThePresetsOfTheMarkJunkIncludedInTheDisplayFolder) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    // Without this precondition the junk count below would not show that the folder ignores the
    // setting.
    ASSERT_FALSE(library.list->showsJunk());
    for (int mark = 0; mark <= 4; ++mark) {
        SCOPED_TRACE(mark);
        PresetFavouriteFolder* folder = library.mark(mark);
        EXPECT_EQ(folder->getTagID(), std::optional<int64_t>(mark));
        // The newline is added because the tool ends its output with one. Mark 4 has no presets
        // and covers the count of 0.
        EXPECT_EQ(std::to_string(folder->getPresetCount()) + "\n",
                  library.sqlite("SELECT count(*) FROM tagMap WHERE tagID = " + std::to_string(mark) + ";"));
        EXPECT_EQ(joinedLines(listedPresetNames(*folder)), library.marked(mark));
    }
    EXPECT_EQ(library.junk->getPresetCount(), 1) << "junk is listed although ShowJunk is off";

    // Selecting a folder narrows what the favourite folders count. "\Local\Bass2" starts with the
    // same text as "\Local\Bass", so the 0 for mark 3 also shows that a shared beginning of the
    // path is not enough.
    library.list->selectFolder(library.folder("\\Local\\Bass"));
    EXPECT_EQ(library.mark(2)->getPresetCount(), 2);
    EXPECT_EQ(library.mark(3)->getPresetCount(), 0) << "\\Local\\Bass2 lies outside";
    EXPECT_TRUE(listedPresetNames(*library.mark(3)).empty());
}

TEST(PresetFavouriteFolders, AMarkBeyondTheFavouritesGroupStandsForNothing) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    // Looks the group up by its exact name, because its size decides which numbers are marks.
    const AM_Tags::TagGroup* group =
        library.impl().tagCatalogue().findGroupByName("Favourites", AM_Tags::compareExactly);
    ASSERT_NE(group, nullptr);
    // Tag numbers start at 0 with Junk, so the group's size is the first number past its end: five
    // tags would be 0 to 4, and beyond would be 5.
    const int beyond = static_cast<int>(group->tags.size());
    // A row that names the number anyway: the folder must not take it for a mark.
    library.sqlite("INSERT INTO tagMap(presetID, tagID) VALUES(" + std::to_string(library.id("Bass/b1.h2p")) +
                   ", " + std::to_string(beyond) + ");");
    // Makes sure the stray row really is in the table; without it the count of 0 further down
    // would prove nothing.
    ASSERT_EQ(library.sqlite("SELECT count(*) FROM tagMap WHERE tagID = " + std::to_string(beyond) + ";"),
              "1\n");
    // The highest number inside the group is tested next to the first one outside it, which pins
    // the limit from both sides.
    PresetFavouriteFolder* last = static_cast<PresetFavouriteFolder*>(
        library.favourites->adoptChild(std::make_unique<PresetFavouriteFolder>(beyond - 1)));
    PresetFavouriteFolder* outside = static_cast<PresetFavouriteFolder*>(
        library.favourites->adoptChild(std::make_unique<PresetFavouriteFolder>(beyond)));
    EXPECT_EQ(last->getTagID(), std::optional<int64_t>(beyond - 1));
    EXPECT_EQ(outside->getTagID(), std::nullopt);
    // The row inserted above names this number, so a folder that simply queried tagMap would count
    // 1 here.
    EXPECT_EQ(outside->getPresetCount(), 0);
    EXPECT_TRUE(outside->getPresets().empty());
    VirtualFolderDrag drag;
    // The dragged preset is an ordinary one of the library, so the refusal can come only from the
    // target folder.
    drag.withPaths(kVirtualFolderPresetType, {library.file("Bass/b2.h2p")});
    EXPECT_EQ(outside->getDropAction(drag.session).actionText, AM_DragDrop::kNotAllowed);
    // performDrop has to refuse by itself as well, even when a caller has not heeded the answer of
    // getDropAction.
    EXPECT_FALSE(outside->performDrop(drag.session));
    // b2 still has its old mark: the refused drop has not taken it away.
    EXPECT_EQ(library.marked(2), "b1\nb2\n");
}

TEST(PresetFavouriteFolders, DropAnswersOfAFavouriteFolder) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList* list = library.list.get();
    // Held as a std::string so that the table's texts are compared by content.
    const std::string no = AM_DragDrop::kNotAllowed;
    // items is the count the answer reports. Two preset paths give 2, but a folder or a directory
    // gives 1 however many presets lie in it, and a refusal gives 0. The target's name travels
    // separately in insertText for the %1 of the text; the merge text already spells out both
    // names and still carries it.
    const struct {
        const char* what;
        int target;
        std::function<void(VirtualFolderDrag&)> drag;
        int32_t items;
        std::string text;
        std::string insert;
    } cases[] = {
        {"presets", 2,
         [&](VirtualFolderDrag& d) {
             d.withPaths(kVirtualFolderPresetType,
                         {library.file("Bass/b1.h2p"), library.file("Bass2/c1.h2p")});
         },
         2, "Mark As %1", "Favourite 2"},
        {"a preset of another format", 0,
         [&](VirtualFolderDrag& d) { d.withPaths(kVirtualFolderPresetType, {library.file("Bass/b3.fxp")}); },
         1, "Mark As %1", "Junk"},
        {"a promised preset", 2, [](VirtualFolderDrag& d) { d.withPromise(kVirtualFolderPresetType); }, 0, no,
         ""},
        {"the folder onto itself", 2, [&](VirtualFolderDrag& d) { d.ofFolder(list, library.mark(2)); }, 0, no,
         ""},
        {"another favourite folder", 3, [&](VirtualFolderDrag& d) { d.ofFolder(list, library.mark(2)); }, 1,
         "Merge Favourite 2 With Favourite 3", "Favourite 3"},
        {"a file folder of the list", 1,
         [&](VirtualFolderDrag& d) { d.ofFolder(list, library.folder("\\Local\\Bass")); }, 1, "Mark As %1",
         "Favourite 1"},
        {"a directory of the library", 1,
         [&](VirtualFolderDrag& d) { d.withPaths(AM_Clipboard::kTypeFolder, {library.file("Bass")}); }, 1,
         "Mark As %1", "Favourite 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new drag for each case keeps the items of one case out of the next.
        VirtualFolderDrag drag;
        c.drag(drag);
        const AM_DragDrop::DropAction answer = library.mark(c.target)->getDropAction(drag.session);
        EXPECT_EQ(answer.itemCount, c.items);
        EXPECT_EQ(answer.actionText, c.text);
        EXPECT_EQ(answer.insertText, c.insert);
    }
}

TEST(PresetFavouriteFolders, DropsMarkPresetsAndAFavouriteFolderMergesIntoAnother) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    VirtualFolderDrag merge;
    // The same drag serves both drops, so the refused drop onto itself must leave it usable for
    // the second one.
    merge.ofFolder(library.list.get(), library.mark(2));
    EXPECT_FALSE(library.mark(2)->performDrop(merge.session)) << "onto itself";
    EXPECT_TRUE(library.mark(3)->performDrop(merge.session));
    EXPECT_EQ(library.marked(3), "b1\nb2\nc1\n");
    // A merge moves the marks: b1 and b2 join c1 under mark 3, and nothing is left under mark 2.
    EXPECT_EQ(library.marked(2), "");

    VirtualFolderDrag presets;
    // One of the two is of another format, and both are taken. They join c2, which the fixture had
    // already marked as junk, and come back sorted by name as b3, c2, m1.
    presets.withPaths(kVirtualFolderPresetType, {library.file("Bass/b3.fxp"), library.file("Misc/m1.h2p")});
    EXPECT_TRUE(library.junk->performDrop(presets.session));
    EXPECT_EQ(library.marked(0), "b3\nc2\nm1\n");
}

TEST(PresetFavouriteFolders, TheDeleteActionLeavesThePresetsOfTheMarkUnmarked) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    PresetFavouriteFolder* third = library.mark(3);
    ASSERT_TRUE(third->canRunDeleteAction());
    // The label is also the key that performMenuAction compares, so it is checked before it is
    // used as an action name below.
    ASSERT_STREQ(third->getDeleteLabel(), "Remove All Favourite 3 Marks");
    // The label of another favourite folder is not this folder's action: it answers false and
    // removes nothing.
    EXPECT_FALSE(third->performMenuAction("Remove All Favourite 2 Marks", {}));
    EXPECT_TRUE(third->performMenuAction("Remove All Favourite 3 Marks", {}));
    EXPECT_EQ(library.marked(3), "");
    // Counts all tagMap rows of c1, whatever their tag, so a mark swapped for another one would be
    // noticed too.
    EXPECT_EQ(library.sqlite("SELECT count(*) FROM tagMap WHERE presetID = " +
                             std::to_string(library.id("Bass2/c1.h2p")) + ";"),
              "0\n");
    EXPECT_EQ(library.marked(2), "b1\nb2\n");
}

TEST(PresetFavouriteFolders, FavouritesFilesAreOfferedByTheirMarks) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    const fs::path junkOnly = library.favouritesFile("junk.ziv-fav", 0);
    const fs::path second = library.favouritesFile("second.ziv-fav", 2);
    const fs::path all = library.favouritesFile("all.ziv-fav", std::nullopt);
    const fs::path broken = library.files.path / "broken.ziv-fav";
    // The stream is a temporary and closes at the end of this statement, so the cut-off JSON is on
    // disk before a folder reads it.
    std::ofstream(broken) << "{\"file_type\": ";
    const std::string no = AM_DragDrop::kNotAllowed;
    // The parent takes a file that holds favourite marks, be it one or several, but not junk
    // alone. A folder of one mark takes a single file with a single mark, since it has to know
    // what it imports. Its text names the file's mark only where that differs from its own:
    // "Import %1" for 2 onto 2, "Import Favourite 2 to %1" for 2 onto 3.
    const struct {
        const char* what;
        PresetFolder* target;
        std::vector<fs::path> files;
        std::string text;
        std::string insert;
    } cases[] = {
        {"junk alone onto the parent", library.favourites, {junkOnly}, no, ""},
        {"every mark onto the parent", library.favourites, {all}, "Import Favourites", ""},
        {"one mark onto the parent", library.favourites, {second}, "Import Favourites", ""},
        {"an unreadable file onto the parent", library.favourites, {broken}, no, ""},
        {"a mark onto its own folder", library.mark(2), {second}, "Import %1", "Favourite 2"},
        {"a mark onto another folder", library.mark(3), {second}, "Import Favourite 2 to %1", "Favourite 3"},
        {"junk onto a favourite folder", library.mark(1), {junkOnly}, "Import Junk to %1", "Favourite 1"},
        {"several marks onto a folder", library.mark(2), {all}, no, ""},
        {"two files onto a folder", library.mark(2), {second, junkOnly}, no, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualFolderDrag drag;
        // Set alike for all cases, so the answers differ by file and target alone.
        drag.core.getClipboard().allowedOperations = AM_DragDrop::allowedFromEffects(true, true, false);
        drag.withPaths(kFavouritesType, c.files);
        const AM_DragDrop::DropAction answer = c.target->getDropAction(drag.session);
        EXPECT_EQ(answer.actionText, c.text);
        EXPECT_EQ(answer.insertText, c.insert);
        // The count is of files, not of the presets named in them: second.ziv-fav holds b1 and b2
        // and still counts as 1.
        EXPECT_EQ(answer.itemCount, c.text == no ? 0 : 1);
    }
}

TEST(PresetFavouriteFolders, ImportingAsksFirstOnlyWhenTheTargetHoldsPresets) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    ScriptedDialogProvider dialogs;
    const fs::path second = library.favouritesFile("second.ziv-fav", 2);
    // Builds a new drag for each drop and hands back performDrop's result. That result does not
    // tell whether anything was imported, as the cases below show.
    const auto drop = [&](PresetFolder* target, const fs::path& file) {
        VirtualFolderDrag drag;
        drag.withPaths(kFavouritesType, {file});
        return target->performDrop(drag.session);
    };

    EXPECT_TRUE(drop(library.mark(4), second));
    EXPECT_TRUE(dialogs.questions.empty()) << "an empty folder asks nothing";
    EXPECT_EQ(library.marked(4), "b1\nb2\n") << "the file's presets take the folder's mark";

    // An answer is the index into the question's options, counted from 0, so 2 is "Stop". It has
    // to be set before the drop that asks.
    dialogs.optionAnswers = {2};
    // The drop answers true although the user stopped it; only the unchanged marks show that
    // nothing was imported.
    EXPECT_TRUE(drop(library.mark(3), second));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].title, "Import Favourite 2 to Favourite 3");
    EXPECT_EQ(dialogs.questions[0].text, "What to do with old Favourites?");
    EXPECT_EQ(dialogs.questions[0].options, (std::vector<std::string>{"Replace", "Merge", "Stop"}));
    EXPECT_EQ(library.marked(3), "c1\n") << "Stop imports nothing";

    dialogs.optionAnswers = {0};
    EXPECT_TRUE(drop(library.mark(3), second));
    // c1 held mark 3 before the import and has lost it, which sets Replace apart from Merge.
    EXPECT_EQ(library.marked(3), "b1\nb2\n") << "Replace takes the old marks of the folder away";

    dialogs.optionAnswers = {1};
    EXPECT_FALSE(drop(library.favourites, second)) << "the parent's drop answers false";
    // The questions add up over the whole test: none for the empty folder, then one each for Stop,
    // Replace and this Merge. The newest is therefore at index 2.
    ASSERT_EQ(dialogs.questions.size(), 3u);
    EXPECT_EQ(dialogs.questions[2].title, "Import Favourite 2");
    EXPECT_EQ(dialogs.questions[2].options, (std::vector<std::string>{"Replace Fav 2", "Merge", "Stop"}));
    EXPECT_EQ(library.marked(2), "b1\nb2\n") << "merged onto the file's own mark";

    const fs::path broken = library.files.path / "broken.ziv-fav";
    std::ofstream(broken) << "not json";
    // An unreadable file still makes the drop answer true; the failure reaches the user through a
    // message box, recorded as title and text with a bar between them.
    EXPECT_TRUE(drop(library.mark(1), broken));
    ASSERT_FALSE(library.rig.boxes.empty());
    EXPECT_EQ(library.rig.boxes.back(), "Import Favourties|Can't import Favourites file");
}

// The folder view's promiser: the dragged favourites folder writes the promised file.
template <class Folder> class FavouritesFilePromiser : public AM_Clipboard::Promiser {
public:
    // Borrows the folder, which must outlive the promiser.
    explicit FavouritesFilePromiser(Folder* folder) : folder(folder) {}
    // Writes the file under the item's drop name, or "unnamed" if it has none. An empty list
    // reports that the folder could not write the content.
    AM_Clipboard::PathList getPromisedPaths(const AM_Clipboard::Item& item, const fs::path& target) override {
        const fs::path file = target / item.getString(AM_Clipboard::kKeyDropName).value_or("unnamed");
        if (!folder->writePromisedContent(item, file)) return {};
        return {file};
    }

private:
    Folder* folder;
};

TEST(PresetFavouriteFolders, DraggedOutTheyPromiseFavouritesFilesAndZipArchivesByMode) {
    // Neither folder belongs to a library, so the items must be made without reading a preset; the
    // content is written only when the promise is called in.
    PresetFavouriteFolder second(2);
    PresetFavouriteParentFolder parent;
    AM_Clipboard::Promiser promiser;
    // The mode picks the form of the promise: 0 a folder, 1 a favourites file, 2 a zip archive.
    // The parent offers nothing in mode 0, which the empty type stands for.
    const struct {
        PresetFolder* folder;
        int32_t mode;
        std::optional<AM_Clipboard::Type> type;
        const char* name;
        int32_t operations;
    } cases[] = {
        {&second, 0, AM_Clipboard::kTypeFolder, "Favourite 2", PresetFolder::kDefaultOperations},
        {&second, 1, kFavouritesType, "Favourite 2.ziv-fav", 5},
        {&second, 2, AM_Clipboard::kTypeArchive, "Favourite 2.zip", 5},
        {&parent, 0, std::nullopt, "", 5},
        {&parent, 1, kFavouritesType, "Favourites.ziv-fav", 5},
        {&parent, 2, AM_Clipboard::kTypeArchive, "Favourites.zip", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder->getName() + " mode " + std::to_string(c.mode));
        std::vector<std::unique_ptr<AM_Clipboard::Item>> items;
        c.folder->addClipboardItems(items, &promiser, c.mode);
        EXPECT_EQ(c.folder->getAllowedOperations(c.mode), c.operations);
        // Without an expected type there must be no item, and the checks on items[0] below have to
        // be skipped.
        if (!c.type) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0]->isPromised());
        EXPECT_EQ(items[0]->getType(), *c.type);
        EXPECT_EQ(items[0]->getString(AM_Clipboard::kKeyDropName), c.name);
    }
    // canDrag is given modifier keys here, not the mode numbers of the table above.
    EXPECT_FALSE(parent.canDrag(0));
    EXPECT_FALSE(parent.canDrag(AM_DragDrop::kModifierAlt));
    EXPECT_TRUE(parent.canDrag(AM_DragDrop::kModifierShift));
    EXPECT_TRUE(second.canDrag(0));
}

TEST(PresetFavouriteFolders, APromisedFavouritesFileIsMadeInAPrivateFolderAndImports) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    ScriptedDialogProvider dialogs;
    FavouritesFilePromiser<PresetFavouriteFolder> promiser(library.mark(2));
    VirtualFolderDrag drag;
    // The items go straight into the drag's clipboard and keep using the promiser, so it is
    // declared before the drag and outlives it.
    library.mark(2)->addClipboardItems(drag.core.getClipboard().items, &promiser, 1);
    VirtualFolderDragView view(library.list.get(), library.mark(2));
    drag.core.getClipboard().initiator = &view;
    drag.core.getClipboard().allowedOperations = library.mark(2)->getAllowedOperations(1);

    PresetFavouriteFolder* target = library.mark(4);
    // To name the file's mark in its answer, the target needs the content, so asking for the
    // action already has the promised file written. Its path is then found on the item under
    // kKeyPromisedPath.
    const AM_DragDrop::DropAction answer = target->getDropAction(drag.session);
    EXPECT_EQ(answer.actionText, "Import Favourite 2 to %1");
    const std::optional<std::string> promised =
        drag.core.getClipboard().items[0]->getString(AM_Clipboard::kKeyPromisedPath);
    ASSERT_TRUE(promised);
    const fs::path file(*promised);
    const fs::path folder = file.parent_path();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime directory counts only if it is set and absolute; otherwise the system's
    // temporary directory is expected.
    EXPECT_EQ(folder.parent_path(),
              runtime != nullptr && runtime[0] == '/' ? fs::path(runtime) : fs::temp_directory_path());
    EXPECT_EQ(folder.filename().string().rfind("wendelgram-favourites-", 0), 0u) << folder;
    // Owner rights alone, 0700: other users can neither list nor enter the folder.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // json.tool exits with a status other than 0 when the text is not valid JSON, so 0 means that
    // the file parses. The printed copy is thrown away.
    EXPECT_EQ(std::system(("python3 -m json.tool " + shellQuoted(file.string()) + " > /dev/null").c_str()),
              0);

    EXPECT_TRUE(target->performDrop(drag.session));
    EXPECT_EQ(library.marked(4), "b1\nb2\n");
    EXPECT_TRUE(dialogs.questions.empty());
    // The file outlives the import and goes only when its folder does, so a further drop could
    // still read it.
    EXPECT_TRUE(fs::exists(file));
    // Ends the life of the folder, so target must not be used after this line.
    library.favourites->removeChild(target);
    EXPECT_FALSE(fs::exists(folder)) << "the private folder goes with the folder that made it";

    FavouritesFilePromiser<PresetFavouriteParentFolder> allPromiser(library.favourites);
    std::vector<std::unique_ptr<AM_Clipboard::Item>> items;
    library.favourites->addClipboardItems(items, &allPromiser, 1);
    TempFolder out("favout");
    const AM_Clipboard::PathList written = allPromiser.getPromisedPaths(*items[0], out.path);
    ASSERT_EQ(written.size(), 1u);
    const AM_Presets::FavouritesFileInfo info = AM_Presets::getFavouriteMarksOfFile(written[0]);
    ASSERT_FALSE(info.error) << *info.error;
    EXPECT_EQ(info.marks.front(), 1) << "every favourite mark, junk left out";
    EXPECT_GT(info.marks.size(), 2u);
}

// The folder's own promise, as the folder view fulfils it: a taken name asks, "Keep Both" numbers the file,
// and a folder promise of a mark writes its presets with the originals recorded.
TEST(PresetFavouriteFolders, TheirOwnPromisesWriteFavouritesFilesAndPresetFolders) {
    FavouritesLibrary library;
    ASSERT_TRUE(library.ready);
    ScriptedDialogProvider dialogs;
    TempFolder out("favpromise");
    // Occupies the name the promise will want, which forces the question about the existing file.
    std::ofstream(out / "Favourite 2.ziv-fav") << "mine";
    std::vector<std::unique_ptr<AM_Clipboard::Item>> items;
    // With no promiser given, the folder keeps its own promise. items[0] is the favourites file of
    // mode 1 and items[1] the folder of mode 0; the calls below rely on this order.
    library.mark(2)->addClipboardItems(items, nullptr, 1);
    library.mark(2)->addClipboardItems(items, nullptr, 0);

    // Index 1 is "Keep Both".
    dialogs.optionAnswers = {1};
    const AM_Clipboard::PathList file = library.mark(2)->getPromisedPaths(*items[0], out.path);
    ASSERT_EQ(file, AM_Clipboard::PathList{out / "Favourite 3.ziv-fav"}) << "the name's number counts on";
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].title,
              "At '" + out.path.string() + "' File 'Favourite 2.ziv-fav' already exists.");
    EXPECT_EQ(dialogs.questions[0].options, (std::vector<std::string>{"Replace", "Keep Both", "Stop"}));
    // Only the file's name has moved on to 3; the content is still mark 2.
    EXPECT_EQ(AM_Presets::getFavouriteMarksOfFile(file[0]).marks, (std::vector<int32_t>{2}));

    // No answer is needed here: the file in the way is called "Favourite 2.ziv-fav", so the plain
    // name "Favourite 2" is still free.
    const AM_Clipboard::PathList folder = library.mark(2)->getPromisedPaths(*items[1], out.path);
    ASSERT_EQ(folder, AM_Clipboard::PathList{out / "Favourite 2"});
    EXPECT_TRUE(fs::exists(out / "Favourite 2/b1.h2p"));
    // The item gains one entry for the copy, with the copy's full path as the key and the path of
    // the original as the value.
    EXPECT_EQ(items[1]->getString((out / "Favourite 2/b2.h2p").string()),
              library.file("Bass/b2.h2p").string())
        << "the copy's original is recorded for its mark";
}

} // namespace
