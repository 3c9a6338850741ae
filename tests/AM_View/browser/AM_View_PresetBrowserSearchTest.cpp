// The browser's current search over a real preset library: typed text makes a search of the database's
// history and shows its result, further typing changes it in place, a stored search picked in the tree is
// left alone by the next edit, another folder or a step past the result drops the search, and the search
// path follows the display folder; the library's other lists hear of each search once. One editor serves the
// suite; each test starts at the root.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "AM_View/host/AM_FormSession.h"
#include "presets/db/AM_DatabaseUpdatesDelegate.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetLibraryNotifier.h"
#include "presets/library/PresetListDatabase.h"
#include "presets/library/PresetSearchFolder.h"
#include "support/SharedEditorSuite.h"

namespace {

// The names of "Nine" (Preset 1 to 9, with `nine`) and "Fifty" (Preset 1 to 50) that hold `digit`, sorted:
// what a search for "Preset <digit>" finds there.
std::vector<std::string> presetsWithDigit(char digit, bool nine) {
    std::vector<std::string> names;
    for (int i = 1; i <= 50; ++i)
        for (int copies = i <= 9 && nine ? 2 : 1; copies > 0; --copies)
            if (std::to_string(i).find(digit) != std::string::npos)
                names.push_back("Preset " + std::to_string(i));
    std::sort(names.begin(), names.end());
    return names;
}

// Another list of the library: the names of what it is told, in order, by the database and by the library's
// lists.
struct ListeningList : AM_Presets::DatabaseUpdatesDelegate, PresetLibraryNotifier::Listener {
    void databaseStateChanged(AM_Presets::Database&, int, int) override { heard.emplace_back("state"); }
    void presetsChanged(AM_Presets::Database&) override { heard.emplace_back("presets"); }
    void foldersChanged(AM_Presets::Database&) override { heard.emplace_back("folders"); }
    void folderCacheChanged(AM_Presets::Database&, bool) override { heard.emplace_back("folderCache"); }
    void tagsChanged(AM_Presets::Database&) override { heard.emplace_back("tags"); }
    void presetFieldChanged(AM_Presets::Database&, int) override { heard.emplace_back("field"); }
    void searchesChanged(AM_Presets::Database&) override { heard.emplace_back("searches"); }
    void searchItemsChanged(AM_Presets::Database&) override { heard.emplace_back("searchItems"); }
    void detachDatabase(AM_Presets::Database&) override { heard.emplace_back("detach"); }
    void contentInstalled(AM_Presets::Database&) override { heard.emplace_back("installed"); }
    void presetRowsChanged(AM_Presets::Database&, const std::vector<int64_t>&) override {
        heard.emplace_back("rows");
    }
    void libraryPresetsChanged() override { heard.emplace_back("library presets"); }
    void libraryFoldersChanged() override { heard.emplace_back("library folders"); }
    void libraryFolderCacheChanged(bool) override { heard.emplace_back("library folderCache"); }
    void libraryTagsChanged() override { heard.emplace_back("library tags"); }
    void libraryPresetFieldChanged(int) override { heard.emplace_back("library field"); }
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::vector<std::string> heard;
};

class PresetBrowserSearch : public SharedEditorSuite<PresetViewsEditor> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready);
        browser = editor->add(new AM_View_PresetBrowser(editor->viewMan.get(), {10, 10, 600, 300}));
        field = new AM_View_TextField(editor->viewMan.get(), {20, 20, 200, 18});
        field->setName("_SearchTextInput");
        browser->addChildControl(field, 0xFFFFFFFFu, false);
        browser->bindChildren();
        list = editor->presets();
        list->selectFolder(list->getRootFolder());
        editor->show("Nine");
    }
    void TearDown() override { delete browser; }

    AM_Presets::SearchHistory& history() const { return *list->getDatabase()->getImpl().searchHistory(); }
    const AM_Presets::SearchItem* shownSearch() const {
        const auto* folder = dynamic_cast<const PresetSearchItemFolder*>(list->getCurrentFolder());
        return folder != nullptr ? folder->getSearchItem().get() : nullptr;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const PresetListItem& item : list->getPresets())
            names.push_back(item.getPath().stem().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    AM_View_PresetBrowser* browser = nullptr;
    AM_View_TextField* field = nullptr;
    ModulePresetList* list = nullptr;
};

TEST_F(PresetBrowserSearch, TypingMakesASearchChangesItInPlaceAndLeavesAStoredOneAlone) {
    browser->textInputChanged(field, "Preset 4", false);
    const AM_Presets::SearchItemPtr first = browser->getCurrentSearch();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shownSearch(), first.get()) << "the search's folder is shown";
    EXPECT_EQ(first->searchPath, "") << "no path at the root";
    EXPECT_EQ(listed(), presetsWithDigit('4', true));
    EXPECT_EQ(field->getFieldText(), "Preset 4");

    // Typing again changes the same entry.
    const std::size_t entries = history().items().size();
    browser->textInputChanged(field, "Preset 2", false);
    EXPECT_EQ(browser->getCurrentSearch(), first);
    EXPECT_EQ(history().items().size(), entries);
    EXPECT_EQ(first->userInput, "Preset 2");
    EXPECT_EQ(listed(), presetsWithDigit('2', true));

    // Another folder drops the search and empties the field.
    editor->show("Nine");
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(field->getFieldText(), "");

    // The stored search picked in the tree is adopted; the next edit makes a new search beside it.
    PresetFolder* stored = list->getRootFolder()->findFolder([&first](const PresetFolder* folder) {
        const auto* item = dynamic_cast<const PresetSearchItemFolder*>(folder);
        return item != nullptr && item->getSearchItem() == first;
    });
    ASSERT_NE(stored, nullptr);
    list->showFolder(stored, true);
    EXPECT_EQ(browser->getCurrentSearch(), first);
    EXPECT_TRUE(browser->isSearchFromFolder());
    EXPECT_EQ(field->getFieldText(), "Preset 2");
    browser->textInputChanged(field, "Preset 3", false);
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_NE(browser->getCurrentSearch(), first);
    EXPECT_FALSE(browser->isSearchFromFolder());
    EXPECT_EQ(first->userInput, "Preset 2") << "the stored search is unchanged";
    EXPECT_NE(history().findItem(first->ID), nullptr);
}

TEST_F(PresetBrowserSearch, AnotherListOfTheLibraryHearsOfEachSearchOnce) {
    AM_Presets::DatabaseImpl& database = list->getDatabase()->getImpl();
    const std::shared_ptr<PresetLibraryNotifier> library =
        AM_PresetManager::getInstance().notifierOf(*list->getDatabase());
    ListeningList other;
    database.addUpdatesDelegate(other);
    library->add(other);
    other.take(); // the state a new list is told at once
    using Heard = std::vector<std::string>;
    const Heard newSearch{"searches"};
    const Heard changedSearch{"searchItems"};
    struct Step {
        const char* what;
        std::function<void()> act;
        const Heard& heard;
    };
    const Step steps[] = {
        {"a new search", [&] { browser->textInputChanged(field, "Preset 4", false); }, newSearch},
        {"typing changes it", [&] { browser->textInputChanged(field, "Preset 2", false); }, changedSearch},
        {"the tag filter changes it", [&] { browser->tagFilterChanged({}, {}); }, changedSearch},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(other.take(), step.heard) << step.what;
        EXPECT_EQ(shownSearch(), browser->getCurrentSearch().get()) << step.what;
    }
    EXPECT_EQ(listed(), presetsWithDigit('2', true)) << "the result is listed all the same";
    library->remove(other);
    database.removeUpdatesDelegate(other);
}

TEST_F(PresetBrowserSearch, ThePressedFieldOpensTheSearchBoxOverItWithTheShownSearchOrNothing) {
    // Each case shows what the field held when pressed; the box's field must lie over the search field.
    for (const char* shown : {"", "Preset 4"}) {
        if (shown[0] != '\0') browser->textInputChanged(field, shown, false);
        const AM_Rect at = field->getBounds();
        browser->mouseDown({at.x + 5, at.y + 5}, 0);
        auto* form = dynamic_cast<AM_TextDialogSession*>(editor->viewMan->getModalSession());
        ASSERT_NE(form, nullptr) << shown;
        const AM_Rect typed = form->getField(0)->getBounds();
        EXPECT_EQ(typed.x, at.x) << shown;
        // Level with the search field, unless the editor's top edge keeps the box's title lower.
        const AM_Rect pane = dynamic_cast<AM_ViewControl*>(
                                 AM_GuiObject::findByName(editor->viewMan->getRootControl(), "ModalFormPane"))
                                 ->getBounds();
        const AM_Rect top =
            dynamic_cast<AM_ViewControl*>(
                AM_GuiObject::findByName(editor->viewMan->getRootControl(), "ModalFormBlockerPane"))
                ->getBounds();
        const float highest = top.y + (typed.y + typed.height / 2 - pane.y);
        EXPECT_EQ(typed.y + typed.height / 2, std::max(at.y + at.height / 2, highest)) << shown;
        EXPECT_EQ(form->getField(0)->getFieldText(), shown) << "nothing of the box's own to type over";
        editor->viewMan->inputKeyDown(27, 0);
        editor->viewMan->timerTick();
        EXPECT_EQ(editor->viewMan->getModalSession(), nullptr);
    }
}

TEST_F(PresetBrowserSearch, ThePathFollowsTheDisplayFolderAndEscapeOrAStepPastTheEndStartNothing) {
    // Escape with no current search starts nothing.
    browser->textInputChanged(field, "Preset", true);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(shownSearch(), nullptr);
    // Another field's edits are not the search's.
    AM_View_TextField other(editor->viewMan.get(), {0, 0, 10, 10});
    browser->textInputChanged(&other, "Preset", false);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);

    // Below the root the search takes the display folder and below it, "\Local\Fifty" and not "\Local\Nine".
    list->selectFolder(editor->folder("Fifty"));
    EXPECT_EQ(browser->makeSearchPath(), std::optional<std::string>("\\Local\\Fifty*"));
    browser->textInputChanged(field, "Preset 1", false);
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(browser->getCurrentSearch()->searchPath, "\\Local\\Fifty*");
    EXPECT_EQ(listed(), presetsWithDigit('1', false)) << "of Fifty only";

    // Stepping past the end of the result (115, then 116) drops it; the folder the step goes on to is
    // adopted when it is a stored search (the suite's history holds others), and shown in the field.
    const AM_Presets::SearchItemPtr fifty = browser->getCurrentSearch();
    list->loadPreset(list->getPresets().back());
    list->navigation().loadNextPreset();
    EXPECT_NE(browser->getCurrentSearch(), fifty);
    EXPECT_EQ(browser->getCurrentSearch().get(), shownSearch());
    if (browser->getCurrentSearch() == nullptr) {
        EXPECT_EQ(field->getFieldText(), "");
    }
    EXPECT_EQ(browser->isSearchFromFolder(), browser->getCurrentSearch() != nullptr);

    // "SEARCH" with no current search shows an empty search's result at once.
    list->selectFolder(list->getRootFolder());
    editor->show("Nine");
    ASSERT_EQ(browser->getCurrentSearch(), nullptr);
    browser->showSearchPane();
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_TRUE(browser->getCurrentSearch()->isEmpty());
    EXPECT_EQ(shownSearch(), browser->getCurrentSearch().get());
    EXPECT_TRUE(browser->isSearchShown());
    browser->showDirectoryPane();
}

} // namespace
