// The preset list's right-click menu and its drag and drop roles in a headless editor over a real preset
// library: the entries and their states, which presets an entry acts on, actions that outlive a new listing,
// the items a drag offers, the promised archive, and the drops the list refuses. One editor serves the
// suite; each test shows the folder it needs with nothing selected or current.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListDatabase.h"
#include "support/SharedEditorSuite.h"

namespace {

// The three bits travel in the one modifiers argument of a click, so the right button counts as a
// flag beside Shift and Alt and they are joined with the bitwise or, as in Shift and Alt together:
// 1 | 8 = 9.
constexpr uint32_t kMenuTestRight = 2;
constexpr uint32_t kMenuTestShift = 1;
constexpr uint32_t kMenuTestAlt = 8;

// One visible menu line reduced to what the tests compare. The defaulted equality lets whole menus
// be checked in a single EXPECT_EQ, which covers the order of the entries as well as their titles
// and states.
struct Shown {
    std::string title;
    bool enabled;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown;
// without it a failed menu comparison would print raw bytes instead of titles.
void PrintTo(const Shown& shown, std::ostream* out) {
    *out << '"' << shown.title << '"' << (shown.enabled ? "" : " (disabled)");
}

// Every test gets a new selector on the shared editor. Marks, the junk setting and files on disk
// belong to the shared library and outlive a test, so a test that changes marks or the junk
// setting puts them back at its end. The usual path is show() to lay out the rows, clicks to
// select, rightClick() to open the menu, then menu() or entry() to inspect it or choose() to run
// an entry.
class PresetSelectorMenu : public SharedEditorSuite<PresetViewsEditor> {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but GoogleTest still calls TearDown.
        ASSERT_TRUE(ready);
        list = editor->presets();
        // With rows 16 high, the height of 160 holds ten rows; row() and the points written out in
        // the tests depend on these bounds.
        selector = editor->add(new AM_View_PresetSelector(editor->viewMan.get(), {20, 20, 400, 160}));
    }
    void TearDown() override {
        // Some tests end with their menu still open, so it is closed before the selector it was
        // opened on is deleted.
        editor->viewMan->endMenu();
        delete selector;
    }
    // Shows `folder` and paints the selector so that its rows are known.
    void show(const std::string& folder) {
        editor->show(folder);
        PresetViewsTextContext context;
        selector->draw(&context);
    }
    // The centre of a row: the selector starts at y 20 and half a row is 8, so row 0 is hit at 28
    // and row 4 at 28 + 64 = 92. It assumes the list is not scrolled and has one column.
    AM_Point row(int32_t index) const { return {60, 28 + 16.0f * static_cast<float>(index)}; }
    // The entries of the open menu as the popup shows them without Ctrl (alternates left out).
    std::vector<Shown> menu() const {
        std::vector<Shown> shown;
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        // Entries are numbered from 1, so the count itself is still a valid index.
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            // Entries without text have to be skipped before the push, since a std::string must
            // not be built from a null pointer.
            if ((entry->flags & (kMenuSeparator | kMenuIsAlternate)) != 0 || entry->text == nullptr) continue;
            shown.push_back({entry->text, (entry->flags & kMenuDisabled) == 0});
        }
        return shown;
    }
    // Unlike menu(), this also finds alternates, and disabled entries are found by both. The first
    // entry with the title wins, and the pointer refers to the entry in the menu's own table, so
    // it is only for use while that menu is open.
    const AM_MenuEntry* entry(const std::string& title) const {
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (table.getEntry(i)->text != nullptr && title == table.getEntry(i)->text)
                return table.getEntry(i);
        return nullptr;
    }
    // Chooses `title` of the open menu, as the window does.
    void choose(const std::string& title) {
        const AM_MenuEntry* found = entry(title);
        // A fatal assertion in a helper returns from the helper alone; the calling test runs on
        // after the failure is recorded.
        ASSERT_NE(found, nullptr) << title;
        // The command gets a copy, so the entry it reads stays valid even if running it changes
        // the menu table. The disabled flag is not looked at here: a test that cares about it
        // checks it separately.
        const AM_MenuEntry chosen = *found;
        EXPECT_TRUE(editor->viewMan->handleMenuCommand(nullptr, 0, 0, 0, &chosen));
        editor->viewMan->endMenu();
    }
    void rightClick(AM_Point point) { editor->click(point, kMenuTestRight); }
    // Looks in the folder "Nine" only. The result is -1 for no mark, 0 for junk, 1 and up for a
    // favourite, and -2 when the preset is not listed, so that a missing preset is not mistaken
    // for an unmarked one.
    int markOf(const std::string& name) {
        const PresetListItem* item = list->findPresetItem(editor->local / "Nine" / (name + ".h2p"));
        return item != nullptr ? item->getEntry()->favouriteMark : -2;
    }
    void clearMarks() {
        // The pointers are gathered first and marked in one call, so the list is not changed while
        // it is being walked. Only presets listed at that moment are reached.
        std::vector<PresetListItem*> all;
        for (const PresetListItem& item : list->getPresets())
            all.push_back(list->findPresetItem(item.getPath()));
        list->setFavouriteMark(all, -1);
    }
    // The size of the first tag group, in which place 0 stands for junk. A size of 3 therefore
    // means the favourites 1 and 2, and a catalogue without groups gives 0.
    int favouriteTags() const {
        const auto& groups = list->getDatabase()->getImpl().tagCatalogue().groups;
        return groups.empty() ? 0 : static_cast<int>(groups.front()->tags.size());
    }

    ModulePresetList* list = nullptr;
    AM_View_PresetSelector* selector = nullptr;
};

TEST_F(PresetSelectorMenu, OnEmptySpaceOnlyTheListWideEntriesAreEnabled) {
    show("Nine");
    // Nine rows end at 20 + 9 * 16 = 164 and the selector at 180, so y 170 is inside the list but
    // below its last row.
    rightClick({60, 20 + 150});
    std::vector<Shown> expected;
    // Starts at 1 because junk, mark 0, has an entry of its own after the favourites. The number
    // of entries follows the catalogue rather than being fixed.
    for (int mark = 1; mark < favouriteTags(); ++mark)
        expected.push_back({"Mark as Favourite " + std::to_string(mark), false});
    const std::vector<Shown> rest = {{"Mark as Junk", false},
                                     {"Show Junk", true},
                                     {"Select All", true},
                                     {"Deselect", false},
                                     {"Rename...", false},
                                     {"Duplicate", false},
                                     {"Show in File Manager", false},
                                     {"Convert to native", false},
                                     {"Move to Trash", false}};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(menu(), expected);
    // The alternate of "Show in File Manager" needs one selected preset.
    const AM_MenuEntry* inBrowser = entry("Show in Browser");
    ASSERT_NE(inBrowser, nullptr);
    EXPECT_NE(inBrowser->flags & kMenuIsAlternate, 0u);
    EXPECT_NE(inBrowser->flags & kMenuDisabled, 0u);
    choose("Select All");
    // Shows that the entry acts on the list although the click hit no row.
    EXPECT_EQ(list->getSelection().size(), 9u);

    // A list without a database offers no marks, no junk and no conversion; a click on a row edits it.
    ModulePresetList* plain =
        editor->bridge.addModulePresetList("Plain", "Plain", PresetListKind::module, 64);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->hasDatabase());
    // The selector now shows another list. Nothing has to be set back, since the next test gets a
    // new selector.
    selector->setListName("Plain");
    rightClick({60, 20 + 150});
    // The parentheses around the vector are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the commas.
    EXPECT_EQ(menu(), (std::vector<Shown>{{"Select All", false},
                                          {"Deselect", false},
                                          {"Rename...", false},
                                          {"Duplicate", false},
                                          {"Show in File Manager", false},
                                          {"Move to Trash", false}}));
}

TEST_F(PresetSelectorMenu, AnUnselectedRowActsAloneASelectedOneForAllAndJunkOnlyForTheClickedOne) {
    ASSERT_GE(favouriteTags(), 3) << "the catalogue offers favourites 1 and 2";
    // Junk presets stay listed while junk is shown.
    if (!list->showsJunk()) list->toggleShowJunk();
    show("Nine");
    // The plain click loads and selects "Preset 1"; the click with Alt adds "Preset 2" to the
    // selection.
    editor->click(row(0));
    editor->click(row(1), kMenuTestAlt);
    ASSERT_EQ(editor->selected(), (std::vector<std::string>{"Preset 1", "Preset 2"}));

    // Row 4 is "Preset 5", which is outside the selection, so the mark must reach it and leave the
    // two selected presets at -1.
    rightClick(row(4));
    choose("Mark as Favourite 2");
    EXPECT_EQ(markOf("Preset 5"), 2);
    EXPECT_EQ(markOf("Preset 1"), -1);
    EXPECT_EQ(markOf("Preset 2"), -1);

    // Row 1 is "Preset 2", part of the selection, so from here an entry acts on both selected
    // presets.
    rightClick(row(1));
    ASSERT_NE(entry("Move to Trash"), nullptr);
    EXPECT_EQ(entry("Move to Trash")->flags & kMenuDisabled, 0u);
    choose("Mark as Favourite 1");
    EXPECT_EQ(markOf("Preset 1"), 1);
    EXPECT_EQ(markOf("Preset 2"), 1);
    // The menu is opened anew because the titles depend on the mark the clicked preset has when
    // the menu is built.
    rightClick(row(1));
    EXPECT_NE(entry("Unmark as Favourite 1"), nullptr) << "the clicked preset's own mark reads \"Unmark\"";
    choose("Mark as Junk");
    EXPECT_EQ(markOf("Preset 2"), 0);
    EXPECT_EQ(markOf("Preset 1"), 1) << "junk goes on the clicked preset alone";
    // Works only because junk is shown: a hidden "Preset 2" would leave the list and row 1 would
    // be another preset.
    rightClick(row(1));
    choose("Unmark as Junk");
    EXPECT_EQ(markOf("Preset 2"), -1);
    // Has to come before junk is switched off, as clearMarks() reaches listed presets only.
    clearMarks();
    // Junk is known to be shown here, so the toggle hides it, whichever way the setting stood at
    // the start.
    list->toggleShowJunk();
}

// The menu keeps files: presets listed anew while it is open are found again when an entry runs.
TEST_F(PresetSelectorMenu, MoveToRecycleBinTrashesTheFileEvenAfterTheListWasReadAgain) {
    show("Saves");
    ASSERT_EQ(list->getPresets().size(), 3u);
    rightClick(row(0));
    // Reads the folder again between opening the menu and choosing, so the entry cannot rely on
    // the list items that were there at the click.
    list->readCurrentFolder();
    choose("Move to Trash");
    // The results are checked after three timer ticks, not straight after the choice, to leave
    // room for work done on the timer.
    for (int tick = 0; tick < 3; ++tick)
        editor->viewMan->timerTick();
    EXPECT_FALSE(std::filesystem::exists(editor->local / "Saves/Save A.h2p"));
    EXPECT_TRUE(std::filesystem::exists(editor->local / "Saves/Save B.h2p"));
    // The file has to turn up in the freedesktop trash folder below the test's own home, which
    // tells a move to the trash from a plain deletion.
    EXPECT_TRUE(std::filesystem::exists(editor->home.path() / ".local/share/Trash/files/Save A.h2p"));
    ASSERT_EQ(list->getPresets().size(), 2u);
    EXPECT_EQ(list->getPresets()[0].getPath().stem(), "Save B");
}

TEST_F(PresetSelectorMenu, ADragOffersTheSelectedFilesOrWithShiftAndAltOnePromisedArchive) {
    show("Nine");
    // Row 2 is clicked before row 0, so the selection order, 3 then 1, differs from the list order
    // and the path check below can tell them apart.
    editor->click(row(2));
    editor->click(row(0), kMenuTestAlt);
    AM_Clipboard::Clipboard clipboard;
    selector->provideItems(clipboard);
    // Several files travel as several paths of one item, not as one item each.
    ASSERT_EQ(clipboard.items.size(), 1u);
    const AM_Clipboard::Item& files = *clipboard.items[0];
    EXPECT_EQ(files.getType(), 3);
    EXPECT_FALSE(files.isPromised());
    ASSERT_NE(files.getPaths(), nullptr);
    EXPECT_EQ(*files.getPaths(), (AM_Clipboard::PathList{editor->local / "Nine/Preset 3.h2p",
                                                         editor->local / "Nine/Preset 1.h2p"}))
        << "in the order of the selection";
    EXPECT_EQ(files.getString(AM_Clipboard::kKeyProduct), list->getProductName());
    EXPECT_EQ(files.getString(AM_Clipboard::kKeyShortModuleType), list->getGroupShortName());
    EXPECT_TRUE(files.hasUserData(AM_Clipboard::kKeyDropSource));
    EXPECT_EQ(selector->getAllowedOperations(), 55);
    EXPECT_EQ(selector->getSourceName(), list->getGroupShortName());

    // Shift and Alt together: one promised archive, written only when a target asks, numbered when its
    // name is taken; two presets of one name from different folders are both in it.
    EXPECT_TRUE(editor->viewMan->inputMouseDown(row(0), kMenuTestShift | kMenuTestAlt,
                                                static_cast<uint32_t>(editor->clockMs += 1000)));
    // The button is up again before the items are asked for, and provideItems() is given no
    // modifiers, so the selector has to keep Shift and Alt from the press.
    editor->viewMan->inputMouseUp(row(0));
    list->selectOnlyPreset(nullptr);
    // Two files of the same name from different folders replace the selection, which forces the
    // archive to rename one of its members.
    list->selectInOrder({editor->local / "Nine/Preset 1.h2p", editor->local / "Fifty/Preset 1.h2p"});
    AM_Clipboard::Clipboard promised;
    selector->provideItems(promised);
    ASSERT_EQ(promised.items.size(), 1u);
    const AM_Clipboard::Item& archiveItem = *promised.items[0];
    EXPECT_TRUE(archiveItem.isPromised());
    EXPECT_EQ(archiveItem.getType(), AM_Clipboard::kTypeArchive);
    EXPECT_EQ(archiveItem.getString(AM_Clipboard::kKeyDropName), "Presets.zip");
    const std::filesystem::path target = editor->home.path() / "Desktop";
    // The target folder has to exist first: the last check of this test shows that a missing one
    // yields no paths.
    std::filesystem::create_directories(target);
    // Asking for the paths is what writes the archive. The second, identical request therefore
    // finds "Presets.zip" taken and has to answer "Presets 2.zip".
    EXPECT_EQ(selector->getPromisedPaths(archiveItem, target),
              AM_Clipboard::PathList{target / "Presets.zip"});
    EXPECT_EQ(selector->getPromisedPaths(archiveItem, target),
              AM_Clipboard::PathList{target / "Presets 2.zip"});
    std::unique_ptr<AM_FileArchive::Reader> reader = AM_FileArchive::createReader(target / "Presets 2.zip");
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->open(target / "Presets 2.zip", false, nullptr));
    std::vector<std::string> names;
    for (const AM_FileArchive::Entry& member : *reader->getEntries())
        names.push_back(member.name);
    // Sorting makes the check independent of the order in the archive. "Preset 1 2.h2p" comes
    // first because a space sorts before a full stop.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Preset 1 2.h2p", "Preset 1.h2p"}));
    EXPECT_TRUE(selector->getPromisedPaths(archiveItem, target / "missing").empty())
        << "no archive where none can be made";
}

// A drag made in code: `paths` as one item of presets, from `initiator` (null: from the file manager).
struct MadeDrag {
    MadeDrag(AM_Clipboard::PathList paths, AM_Clipboard::Initiator* initiator) : session(core) {
        core.getClipboard().initiator = initiator;
        core.getClipboard().allowedOperations = 55;
        core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(3, std::move(paths)));
    }
    AM_Clipboard::Item& item() { return *core.getClipboard().items[0]; }
    // Must stay declared before the session: members are built in the order of declaration, and
    // the session is constructed from the core.
    AM_DragDrop::SessionCore core;
    AM_DragDrop::Session session;
};

// A drag source that is not the selector under test. It provides nothing itself because MadeDrag
// fills the clipboard directly.
class OtherList : public AM_Clipboard::Initiator {
public:
    void provideItems(AM_Clipboard::Clipboard&) override {}
    int32_t getAllowedOperations() override { return 55; }
    std::string getSourceName() override { return "Other"; }
};

TEST_F(PresetSelectorMenu, DropsAreRefusedForOtherListsOtherTypesVirtualFoldersAndDuringAScan) {
    show("Nine");
    // The file lies in "Fifty" while "Nine" is shown, so accepting it would be a real move between
    // folders, which the later check of the file would notice.
    const AM_Clipboard::PathList one{editor->local / "Fifty/Preset 1.h2p"};
    OtherList other;
    MadeDrag fromOther(one, &other);
    EXPECT_EQ(selector->dragOver(fromOther.session).actionText, "Not Allowed");
    EXPECT_FALSE(selector->drop(fromOther.session));

    MadeDrag tuning(one, nullptr);
    // Same path and no initiator, only the item type differs from the 3 of a preset drag, so the
    // refusal can come from nothing but the type.
    tuning.core.getClipboard().items[0] = std::make_unique<AM_Clipboard::Item>(6, one);
    EXPECT_EQ(selector->dragOver(tuning.session).operation, 0) << "no presets of the list's type";

    // While the library scans, nothing is taken, whatever the folder would answer.
    MadeDrag fromOutside(one, nullptr);
    // The state is reported to the list by hand, so no real scan has to be caught in the act.
    list->databaseStateChanged(*list->getDatabase(), static_cast<int>(AM_Presets::DatabaseState::rescanning),
                               0);
    EXPECT_EQ(selector->dragOver(fromOutside.session).actionText, "Not Allowed");
    EXPECT_EQ(selector->dragOver(fromOutside.session).operation, 0);
    EXPECT_FALSE(selector->drop(fromOutside.session));
    // The shared list must be usable again, both for the rest of this test and for the tests after
    // it.
    list->databaseStateChanged(*list->getDatabase(), static_cast<int>(AM_Presets::DatabaseState::ready), 0);
    ASSERT_TRUE(editor->tickUntilReady());
    EXPECT_TRUE(std::filesystem::exists(one.front())) << "nothing moved";

    // A virtual folder shown takes no drop through the list.
    list->showFolder(list->getRootFolder()->findFolderByPath("\\Author", false), true);
    // Makes sure that the folder shown is not one of files; otherwise the refusal below would
    // prove nothing about virtual folders.
    ASSERT_EQ(dynamic_cast<PresetFileFolder*>(list->getCurrentFolder()), nullptr);
    // The drag refused during the scan is used again; with the database ready, the folder shown is
    // what remains to refuse it.
    EXPECT_FALSE(selector->drop(fromOutside.session));
}

// A copy dropped onto the list scrolls to the first preset it wrote, unless one of them shows already; a move
// writes no paths and leaves the rows where they are.
TEST_F(PresetSelectorMenu, ACopyDroppedOntoTheListScrollsToThePresetsItWrote) {
    show("Fifty");
    ASSERT_EQ(selector->getFirst(), 0);
    ASSERT_GT(selector->getVisibleRows(), 2);
    const std::filesystem::path outside = editor->home.path() / "Dropped";
    std::filesystem::create_directories(outside);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // completely written before they are dropped.
    for (const char* name : {"Zed", "Aaa", "Zulu", "Moved"})
        std::ofstream(outside / (std::string(name) + ".h2p")) << "#AM=Wendelgram\n#cm=main\n";
    const auto dropCopy = [&](AM_Clipboard::PathList paths) {
        MadeDrag copy(std::move(paths), nullptr);
        // Ctrl asks for a copy. The same kind of drag without it is a move, as the last part of
        // this test shows.
        copy.core.modifiers = AM_DragDrop::kModifierCtrl;
        EXPECT_EQ(selector->dragOver(copy.session).operation, AM_DragDrop::kOperationCopy);
        EXPECT_TRUE(selector->drop(copy.session));
    };
    // Looked up anew each time, since every file added can shift the places of the others.
    const auto indexOf = [&](const char* name) {
        return list->navigation().findPresetIndexByPath(editor->local / "Fifty" / name).second;
    };

    dropCopy({outside / "Zed.h2p"});
    const int32_t zed = indexOf("Zed.h2p");
    // The fifty presets take the indices 0 to 49, so a preset sorted behind them gets 50.
    ASSERT_EQ(zed, 50) << "listed after the fifty";
    const int32_t scrolled = selector->getFirst();
    // Together the three checks say that "Zed" is on screen: with ten visible rows the first row
    // has to lie between 41 and 50.
    EXPECT_GT(scrolled, 0);
    EXPECT_LE(scrolled, zed);
    EXPECT_LT(zed, scrolled + selector->getVisibleRows());

    // Back to the top, so that index 0, where "Aaa" will be listed, is on screen when the copy is
    // dropped.
    selector->setFirst(0);
    // "Zulu" is given first although it is listed near the end, so a scroll to the first path
    // without looking at the others would move the list and fail the check.
    dropCopy({outside / "Zulu.h2p", outside / "Aaa.h2p"});
    ASSERT_EQ(indexOf("Aaa.h2p"), 0);
    EXPECT_EQ(selector->getFirst(), 0) << "\"Aaa\" shows at the top: no scroll to \"Zulu\"";

    MadeDrag move({outside / "Moved.h2p"}, nullptr);
    ASSERT_EQ(selector->dragOver(move.session).operation, AM_DragDrop::kOperationMove);
    EXPECT_TRUE(selector->drop(move.session));
    // The file is listed in the folder, so the unchanged first row below is not just the result of
    // a drop that did nothing.
    EXPECT_GE(indexOf("Moved.h2p"), 0);
    EXPECT_EQ(selector->getFirst(), 0);
}

} // namespace
