// The tag filter over a real preset library in the product's headless editor: its sections and buttons
// come from the catalogue, presses follow the selection rules of tags, categories and their rows, the
// browser's search follows every change, and the frame scrolls its content. One editor serves the suite;
// each test starts with a fresh filter.
#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetListDatabase.h"
#include "presets/library/PresetSearchFolder.h"
#include "support/SharedEditorSuite.h"

namespace {

// What the browser would hear.
class RecordingDelegate : public AM_TagFilterDelegate {
public:
    void tagFilterChanged(const std::vector<int64_t>& tags, const std::vector<int64_t>& groups) override {
        calls.emplace_back(tags, groups);
    }
    std::vector<std::pair<std::vector<int64_t>, std::vector<int64_t>>> calls;
};

std::vector<std::string> textsOf(const AM_ViewControl* row) {
    std::vector<std::string> texts;
    for (AM_ViewControl* c = row != nullptr ? row->getFirstChildControl() : nullptr; c != nullptr;
         c = c->getNextSiblingControl())
        texts.emplace_back(c->getText() != nullptr ? c->getText() : "");
    return texts;
}

class TagFilter : public SharedEditorSuite<PresetViewsEditor> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready);
        filter = editor->add(new AM_View_TagFilter(editor->viewMan.get(), {20, 20, 300, 400}));
        filter->setDelegate(&heard);
        // The paint gives the context; the first pass only updates rows (there are none yet), a later one
        // builds (the first tick may still be putting the new timer into its chain).
        paint();
        for (int i = 0; i < 10 && filter->getContentStack() == nullptr; ++i) {
            tick();
            paint();
        }
        ASSERT_NE(filter->getContentStack(), nullptr) << "the first layout pass builds";
    }
    void TearDown() override { delete filter; }

    void tick() { editor->viewMan->timerTick(); }
    void paint() {
        filter->paintTree(editor->viewMan->getContext(), filter->getBounds(), true, false, false);
    }
    const AM_Tags::Description& catalogue() const {
        return editor->presets()->getDatabase()->getImpl().tagCatalogue();
    }
    const AM_Tags::TagGroup& group(const char* name) const {
        return *catalogue().findGroupByName(name, AM_Tags::compareExactly);
    }
    const AM_Tags::TagGroup& category(int index) const {
        return *catalogue().getSubGroups(group("Categories"))[static_cast<std::size_t>(index)];
    }
    AM_View_TagFilter::Button& button(AM_View_TagFilter::ItemType type, int64_t id) const {
        AM_View_TagFilter::Button* found = filter->findButton(type, id);
        // GoogleTest reports the exception as the test's failure.
        if (found == nullptr)
            throw std::runtime_error("no button of type " + std::to_string(type) + " for " +
                                     std::to_string(id));
        return *found;
    }
    // A press as the button passes it on.
    void press(AM_View_TagFilter::ItemType type, int64_t id, uint32_t modifiers = 0) {
        filter->mouseDown(button(type, id), AM_Point{}, modifiers);
    }
    int32_t categoryState(int index) const {
        return button(AM_View_TagFilter::kCategory, category(index).tagGroupID).getCurrentState();
    }

    AM_View_TagFilter* filter = nullptr;
    RecordingDelegate heard;
};

TEST_F(TagFilter, BuildsItsSectionsFromTheCatalogue) {
    std::vector<std::string> titles;
    for (AM_ViewControl* h = filter->getContentStack()->getFirstChildControl(); h != nullptr;
         h = h->getNextSiblingControl())
        titles.emplace_back(h->getText());
    std::vector<std::string> expected;
    for (const char* name : {"Categories", "Features", "Character", "Favourites"}) {
        std::string title = group(name).displayName.empty() ? name : group(name).displayName;
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        expected.push_back(title);
    }
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(textsOf(filter->getCategoryRow()),
              (std::vector<std::string>{"Echo", "Space", "Rhythm", "Modulation"}));
    EXPECT_FALSE(filter->getSubCategoryRow()->isVisible(false)) << "no category chosen yet";
    EXPECT_FALSE(filter->getSelectedTagsRow()->isVisible(false));

    // The pair group: odd tags have the other background when off, and each names its partner.
    for (const AM_Tags::Tag& tag : group("Character").tags) {
        AM_View_TagFilter::Button& b = button(AM_View_TagFilter::kTag, tag.tagID);
        EXPECT_EQ(b.getState(0).fill, filter->getColour(tag.tagID % 2 != 0 ? 19 : 7)) << tag.name;
        ASSERT_TRUE(b.pair.has_value());
        EXPECT_EQ(*b.pair, tag.tagID % 2 != 0 ? tag.tagID - 1 : tag.tagID + 1);
        EXPECT_TRUE(b.hasUserData("PairTagID"));
    }
    // Favourites: no button for the junk mark, icons for the marks.
    EXPECT_EQ(filter->findButton(AM_View_TagFilter::kTag, 0), nullptr);
    for (const AM_Tags::Tag& tag : group("Favourites").tags) {
        if (tag.tagID == 0) continue;
        EXPECT_EQ(button(AM_View_TagFilter::kTag, tag.tagID).getGraphicMode(),
                  AM_StateButton::Control::kGraphicIcon);
    }
    // Buttons are as wide as their text and margins; icons add a square.
    const AM_StateButton::Control& echo = button(AM_View_TagFilter::kCategory, category(0).tagGroupID);
    EXPECT_GT(echo.getBounds().width, 2 * filter->tagTextMarginH);
    EXPECT_EQ(echo.getBounds().height, filter->tagItemHeight);
}

TEST_F(TagFilter, CategoryPressesFollowTheStateTable) {
    const int64_t echo = category(0).tagGroupID, space = category(1).tagGroupID;
    press(AM_View_TagFilter::kCategory, echo);
    EXPECT_EQ(filter->getSelectedCategory(), echo);
    EXPECT_EQ(filter->getIncludedGroups(), (std::vector<int64_t>{echo}));
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_EQ(heard.calls.back().second, (std::vector<int64_t>{echo}));
    tick();
    EXPECT_EQ(categoryState(0), 3) << "chosen and included as a whole";
    std::vector<std::string> echoTags;
    for (const AM_Tags::Tag& tag : category(0).tags)
        echoTags.push_back(tag.name);
    EXPECT_EQ(textsOf(filter->getSubCategoryRow()), echoTags) << "its tags appear on the next tick";
    EXPECT_TRUE(filter->getSubCategoryRow()->isVisible(false));

    // An Alt-press on another category keeps the first's inclusion; a plain one drops it.
    press(AM_View_TagFilter::kCategory, space, AM_ViewInput::kAlt);
    tick();
    EXPECT_EQ(filter->getIncludedGroups(), (std::vector<int64_t>{echo, space}));
    EXPECT_EQ(categoryState(0), 1) << "included, no longer chosen";
    EXPECT_EQ(categoryState(1), 3);
    press(AM_View_TagFilter::kCategory, echo);
    tick();
    EXPECT_EQ(filter->getIncludedGroups(), (std::vector<int64_t>{echo}));
    EXPECT_EQ(categoryState(1), 0);

    // A second press drops the choice and the inclusion.
    press(AM_View_TagFilter::kCategory, echo);
    tick();
    EXPECT_FALSE(filter->getSelectedCategory().has_value());
    EXPECT_TRUE(filter->getIncludedGroups().empty());
    EXPECT_EQ(categoryState(0), 0);
    EXPECT_FALSE(filter->getSubCategoryRow()->isVisible(false));
    EXPECT_EQ(heard.calls.back().second, std::vector<int64_t>{});
}

TEST_F(TagFilter, ATagOfTheChosenCategoryReplacesItsInclusionUntilItGoesAgain) {
    const AM_Tags::TagGroup& echo = category(0);
    const int64_t slapback = echo.tags[1].tagID;
    press(AM_View_TagFilter::kCategory, echo.tagGroupID);
    tick();
    press(AM_View_TagFilter::kSubCategoryTag, slapback);
    EXPECT_EQ(filter->getIncludedTags(), (std::vector<int64_t>{slapback}));
    EXPECT_TRUE(filter->getIncludedGroups().empty()) << "the tag narrows the category";
    tick();
    EXPECT_EQ(categoryState(0), 4) << "chosen, with a tag";
    EXPECT_EQ(button(AM_View_TagFilter::kSubCategoryTag, slapback).getCurrentState(), 1);
    EXPECT_EQ(textsOf(filter->getSelectedTagsRow()),
              (std::vector<std::string>{catalogue().getTagName(slapback, 1), "X"}))
        << "the chosen tag with its delete button (no \"Tag Delete\" graphic: a cross)";

    // The delete button takes the tag out and includes the chosen category again.
    press(AM_View_TagFilter::kDeleteTag, slapback);
    EXPECT_TRUE(filter->getIncludedTags().empty());
    EXPECT_EQ(filter->getIncludedGroups(), (std::vector<int64_t>{echo.tagGroupID}));
    EXPECT_EQ(heard.calls.back(), (std::pair{std::vector<int64_t>{}, std::vector<int64_t>{echo.tagGroupID}}));
    tick();
    EXPECT_EQ(categoryState(0), 3);
    EXPECT_TRUE(textsOf(filter->getSelectedTagsRow()).empty());
    EXPECT_EQ(filter->findButton(AM_View_TagFilter::kDeleteTag, slapback), nullptr);
}

TEST_F(TagFilter, APairedTagSwitchesItsPartnerOff) {
    const std::vector<AM_Tags::Tag>& pairs = group("Character").tags;
    const int64_t even = pairs[0].tagID % 2 == 0 ? pairs[0].tagID : pairs[1].tagID;
    const int64_t odd = even + 1;
    press(AM_View_TagFilter::kTag, even);
    EXPECT_EQ(filter->getIncludedTags(), (std::vector<int64_t>{even}));
    press(AM_View_TagFilter::kTag, odd);
    EXPECT_EQ(filter->getIncludedTags(), (std::vector<int64_t>{odd}));
    EXPECT_EQ(button(AM_View_TagFilter::kTag, even).getCurrentState(), 0);
    EXPECT_EQ(button(AM_View_TagFilter::kTag, odd).getCurrentState(), 1);
    press(AM_View_TagFilter::kTag, odd);
    EXPECT_TRUE(filter->getIncludedTags().empty());
    EXPECT_EQ(heard.calls.size(), 3u) << "every press is told";
}

TEST_F(TagFilter, ARebuildKeepsTheSelectionOnNewButtons) {
    const int64_t feature = group("Features").tags[0].tagID;
    press(AM_View_TagFilter::kTag, feature);
    press(AM_View_TagFilter::kCategory, category(2).tagGroupID);
    tick();
    filter->receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    tick();
    EXPECT_EQ(button(AM_View_TagFilter::kTag, feature).getCurrentState(), 1);
    EXPECT_EQ(categoryState(2), 3);
    EXPECT_FALSE(textsOf(filter->getSubCategoryRow()).empty());

    // The browser sets the selection without hearing it back.
    const std::size_t told = heard.calls.size();
    filter->setSelection({}, {});
    EXPECT_EQ(button(AM_View_TagFilter::kTag, feature).getCurrentState(), 0);
    EXPECT_EQ(heard.calls.size(), told);
}

// The menu commands the filter handles itself: commands 1 and 5 of menu 0 empty the included tags (the
// categories stay, the browser is not told), the edit menu's command 16 only logs, a menu closed without a
// choice is handled.
TEST_F(TagFilter, MenuCommandsEmptyTheIncludedTagsWithoutTellingTheBrowser) {
    const int64_t feature = group("Features").tags[0].tagID;
    const int64_t echo = category(0).tagGroupID;
    for (int32_t command : {AM_View_TagFilter::kCommandClearTags, AM_View_TagFilter::kCommandClearTagsToo}) {
        SCOPED_TRACE(command);
        filter->setSelection({feature}, {echo});
        const std::size_t told = heard.calls.size();
        AM_MenuEntry entry;
        entry.value = command;
        entry.target = filter;
        EXPECT_TRUE(filter->performMenuCommand(0, 0, 0, &entry));
        EXPECT_TRUE(filter->getIncludedTags().empty());
        EXPECT_EQ(filter->getIncludedGroups(), std::vector<int64_t>{echo});
        EXPECT_EQ(heard.calls.size(), told);
    }

    filter->setSelection({feature}, {});
    AM_MenuEntry log;
    log.value = AM_View_TagFilter::kEditAddClientPane;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(filter->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &log));
    const std::string name = filter->getName();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "adding clientPane to " + name + "\ndone adding clientPane to " + name + "\n");
    EXPECT_EQ(filter->getIncludedTags(), std::vector<int64_t>{feature}) << "the edit command only logs";

    AM_MenuEntry other;
    other.value = AM_View_TagFilter::kCommandClearTags;
    EXPECT_FALSE(filter->performMenuCommand(0, 7, 0, &other)) << "another menu's command goes to the base";
    EXPECT_EQ(filter->getIncludedTags(), std::vector<int64_t>{feature});
    EXPECT_TRUE(filter->performMenuCommand(0, 0, -1, nullptr)) << "nothing chosen";
}

TEST_F(TagFilter, TheFrameScrollsOnlyContentTallerThanTheView) {
    filter->setSize(300, 2000);
    filter->receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    paint();
    tick();
    const AM_ScrollBar& bar = filter->getScrollBar();
    EXPECT_LT(bar.total, bar.visible());
    EXPECT_FALSE(const_cast<AM_ScrollBar&>(bar).mouseWheel(1));
    EXPECT_EQ(bar.position, 0);

    filter->setSize(300, 60);
    filter->receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    paint();
    tick();
    ASSERT_GT(bar.total, bar.visible());
    filter->mouseWheel(0, -2);
    EXPECT_EQ(bar.position, 32) << "two notches of 16 down";
    paint();
    tick();
    EXPECT_EQ(filter->getContentStack()->getBounds().y, filter->getBounds().y - 32);
}

// The controls of the content with edit flags set: the content's own controls are never the skin's.
int editableContent(const AM_ViewControl* node) {
    int count = 0;
    for (const AM_ViewControl* c = node->getFirstChildControl(); c != nullptr; c = c->getNextSiblingControl())
        count += (c->getEditFlags() != 0 ? 1 : 0) + editableContent(c);
    return count;
}

// Every control starts in edit mode: what the filter or anyone else adds to its content, and what a switch
// of edit mode marks, is released on the next tick, while ticks with nothing new leave the content alone.
TEST_F(TagFilter, ItsContentLeavesSkinEditingOnTheTickAfterAControlIsMadeOrEditModeSwitches) {
    tick();
    EXPECT_EQ(editableContent(filter), 0);
    AM_Layout::LineFlow* row = filter->getCategoryRow();
    ASSERT_NE(row, nullptr);
    auto* added = new AM_View_Label(editor->viewMan.get(), AM_Rect{0, 0, 10, 10});
    row->addChildControl(added, kAllLayers, false);
    ASSERT_NE(added->getEditFlags(), 0u);
    tick();
    EXPECT_EQ(added->getEditFlags(), 0u) << "a control made by someone else";

    row->setEditMode(true, false);
    ASSERT_GT(editableContent(filter), 0);
    tick();
    EXPECT_EQ(editableContent(filter), 0) << "after a switch of edit mode";
}

// The scroll bar on its own: groove clicks, drags, and a bar without height.
TEST(TagViewScrollBar, GrooveClicksJumpDragsFollowAndAnEmptyBarNeverScrolls) {
    AM_ScrollBar bar;
    bar.viewRect = {84, 0, 16, 100};
    bar.trackRect = {86.5f, 2.5f, 11, 95};
    bar.step = 16;
    bar.total = 400;
    bar.thumbDirty = 1;
    bool handled = true;
    // Groove centre y = 50; a click at 90 moves by 40 * 400 / 100 = 160.
    EXPECT_TRUE(bar.mouseDown({90, 90}, handled));
    EXPECT_FALSE(handled);
    EXPECT_EQ(bar.position, 160);
    EXPECT_EQ(bar.dragging, 0) << "no drag";
    // A click above the centre scrolls up, also when it lies below the handle (here 15 to 40).
    bar.position = 48;
    bar.updateThumb();
    EXPECT_TRUE(bar.mouseDown({90, 45}, handled));
    EXPECT_FALSE(handled);
    EXPECT_EQ(bar.position, 32) << "(-5 * 4 + 48) / 16 rounds to 2 steps";

    // A drag in the handle that ends where it began changes nothing.
    bar.position = 0;
    bar.updateThumb();
    EXPECT_FALSE(bar.mouseDown({90, 10}, handled));
    EXPECT_TRUE(handled);
    EXPECT_FALSE(bar.mouseDrag({90, 10}));
    EXPECT_TRUE(bar.mouseDrag({90, 30}));
    EXPECT_EQ(bar.position, 80);
    EXPECT_TRUE(bar.mouseDrag({90, 500}));
    EXPECT_EQ(bar.position, 300) << "clamped at total - visible";

    AM_ScrollBar flat = bar;
    flat.viewRect.height = 0;
    flat.position = 0;
    EXPECT_FALSE(flat.isScrollable());
    EXPECT_FALSE(flat.mouseWheel(1));
    EXPECT_FALSE(flat.mouseDown({90, 1}, handled));
    flat.updateThumb();
    EXPECT_EQ(flat.position, 0);
}

// The browser's search follows the filter: a category narrows the list to its presets.
TEST_F(TagFilter, TheBrowsersSearchFollowsTheFilter) {
    ModulePresetList* list = editor->presets();
    auto* browser = editor->add(new AM_View_PresetBrowser(editor->viewMan.get(), {10, 10, 600, 300}));
    filter->setDelegate(nullptr);
    filter->detach();
    filter->setName("_TagFilterView");
    browser->addChildControl(filter, 0xFFFFFFFFu, false);
    browser->bindChildren();
    ASSERT_EQ(browser->getChildren().tagFilter, filter);
    ASSERT_EQ(filter->getDelegate(), browser);

    const AM_Tags::TagGroup& echo = category(0);
    auto& impl = list->getDatabase()->getImpl();
    const auto file = editor->local / "Nine" / "Preset 3.h2p";
    const int64_t id = impl.presetRows().getPresetID(file).value_or(-1);
    ASSERT_TRUE(list->tags().setPresetTag(id, echo.tags[0].tagID, 2));
    list->selectFolder(list->getRootFolder());
    editor->show("Nine");

    press(AM_View_TagFilter::kCategory, echo.tagGroupID);
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(browser->getCurrentSearch()->allInGroup, (std::vector<int64_t>{echo.tagGroupID}));
    std::vector<std::string> names;
    for (const PresetListItem& item : list->getPresets())
        names.push_back(item.getPath().stem().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Preset 3"}));

    // Another folder drops the search and empties the filter.
    editor->show("Fifty");
    tick();
    EXPECT_TRUE(filter->getIncludedGroups().empty());
    EXPECT_FALSE(filter->getSelectedCategory().has_value());
    list->tags().removePresetTag(id, echo.tags[0].tagID, true);
    delete browser;
    filter = nullptr;
}

} // namespace
