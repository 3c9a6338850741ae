// The preset inspector over a real preset library in the product's headless editor: the rows show the
// loaded preset from the database and the core's meta texts, the tag sections its tags, the tag menu
// removes and sets tags (writing the group's text back to the core) and makes a search of them, and a
// rebuild while the menu is open leaves the menu's actions working. One editor serves the suite; each test
// starts with a fresh inspector and presets without tags.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetInspector.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "presets/library/PresetSearchFolder.h"
#include "support/ControlRig.h"
#include "support/SharedEditorSuite.h"

namespace {

constexpr uint32_t kRightPress = 2;
// The core's texts on the inspector's ports, in port order.
constexpr const char* kCoreTexts[] = {"PFile",   "PFold", "MetaA",   "MetaD", "MetaH",
                                      "MetaCat", "MetaF", "MetaCha", "MetaB"};

struct Entry {
    std::string title;
    uint32_t flags;
};

class PresetInspector : public SharedEditorSuite<PresetViewsEditor> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready);
        list = editor->presets();
        for (const char* name : {"Preset 1", "Preset 2", "Preset 3"})
            for (const int64_t tag : tagsOf(name))
                list->tags().removePresetTag(id(name), tag, true);
        editor->show("Nine");
        inspector = editor->add(new AM_View_PresetInspector(editor->viewMan.get(), {20, 20, 240, 500}));
        for (int32_t port = 0; port < AM_View_PresetInspector::kPortCount; ++port)
            inspector->connectParameterPort(port, meta(kCoreTexts[port]));
        settle();
        ASSERT_NE(inspector->getNameRow(), nullptr) << "the first layout pass builds";
    }
    void TearDown() override {
        editor->viewMan->endMenu();
        delete inspector;
    }

    // Paints and ticks until nothing is pending (the first tick may still be putting the timer in its chain).
    void settle() {
        for (int i = 0; i < 4; ++i) {
            paint();
            editor->viewMan->timerTick();
        }
        paint();
    }
    void paint() {
        inspector->paintTree(editor->viewMan->getContext(), inspector->getBounds(), true, false, false);
    }
    std::filesystem::path file(const std::string& name) const {
        return editor->local / "Nine" / (name + ".h2p");
    }
    int64_t id(const std::string& name) const {
        return list->getDatabase()->getImpl().presetRows().getPresetID(file(name)).value_or(-1);
    }
    std::vector<int64_t> tagsOf(const std::string& name) const {
        std::vector<int64_t> held;
        for (const auto& [group, tags] :
             list->getDatabase()->getImpl().presetRows().getPresetMeta(id(name)).tags)
            if (group != 0) held.insert(held.end(), tags.begin(), tags.end());
        std::sort(held.begin(), held.end());
        return held;
    }
    ParamInfo* meta(const char* name) const {
        return editor->host.engine.getParameterInfo(editor->host.index("PCore", name), false);
    }
    std::string coreText(const char* name) const {
        const ParamInfo* info = meta(name);
        const auto* text =
            static_cast<const char*>(editor->host.engine.getParameterValueComplex(info->ParamID));
        return text != nullptr ? std::string(text, strnlen(text, static_cast<std::size_t>(info->maxValue)))
                               : "";
    }
    void setCoreText(const char* name, const std::string& text) {
        editor->bridge.setStringParameter(meta(name), text.c_str());
    }
    const AM_Tags::Description& catalogue() const { return list->getDatabase()->getImpl().tagCatalogue(); }
    const AM_Tags::TagGroup& group(const char* name) const {
        return *catalogue().findGroupByName(name, AM_Tags::compareExactly);
    }
    const AM_Tags::TagGroup& category(int index) const {
        return *catalogue().getSubGroups(group("Categories"))[static_cast<std::size_t>(index)];
    }
    // Loads a preset of "Nine" and lets the inspector show it.
    void load(const std::string& name) {
        list->loadPresetFile(file(name));
        settle();
    }
    static std::vector<std::string> texts(const std::vector<AM_View_PresetInspector::TagButton*>& buttons) {
        std::vector<std::string> shown;
        for (const auto* button : buttons)
            shown.emplace_back(button->getText());
        return shown;
    }
    std::vector<std::string> sectionTexts(const char* groupName) const {
        return texts(inspector->getTagButtons(inspector->getTagSection(groupName)));
    }
    // The entries of the open menu in table order (separators as "-").
    std::vector<Entry> menu() const {
        std::vector<Entry> shown;
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            shown.push_back({(entry->flags & kMenuSeparator) != 0 ? "-"
                             : entry->text != nullptr             ? entry->text
                                                                  : "",
                             entry->flags});
        }
        return shown;
    }
    void choose(const std::string& title) {
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            if (entry->text == nullptr || title != entry->text) continue;
            const AM_MenuEntry chosen = *entry;
            EXPECT_TRUE(editor->viewMan->handleMenuCommand(nullptr, 0, 0, 0, &chosen));
            editor->viewMan->endMenu();
            return;
        }
        ADD_FAILURE() << "no entry " << title;
    }
    void rightPress(AM_ViewControl& control) {
        const AM_Rect& b = control.getBounds();
        inspector->showMenu(control, {b.x + 2, b.y + 2}, kRightPress);
    }

    ModulePresetList* list = nullptr;
    AM_View_PresetInspector* inspector = nullptr;
};

TEST_F(PresetInspector, ShowsTheLoadedPresetFromTheDatabaseAndTheCore) {
    const AM_Tags::TagGroup& echo = category(0);
    const int64_t feature = group("Features").tags[0].tagID;
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 3"), echo.tags[0].tagID, 2));
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 3"), feature, 2));
    load("Preset 3");
    setCoreText("MetaA", "Ann");
    setCoreText("MetaB", "");
    settle();
    EXPECT_STREQ(inspector->getNameRow()->getText(), "Preset 3");
    EXPECT_STREQ(inspector->getPathRow()->getText(),
                 list->getDatabase()->getImpl().presetRows().getPresetInfo(id("Preset 3"))->dbFolder.c_str());
    EXPECT_STREQ(inspector->getAuthorRow()->getText(), "by Ann");
    EXPECT_STREQ(inspector->getBankRow()->getText(), "in [no Bank]");
    EXPECT_TRUE(inspector->areTagsEditable());
    EXPECT_EQ(sectionTexts("Categories"),
              (std::vector<std::string>{catalogue().getTagName(echo.tags[0].tagID, 1)}));
    EXPECT_EQ(sectionTexts("Features"), (std::vector<std::string>{group("Features").tags[0].name}));
    EXPECT_TRUE(sectionTexts("Character").empty());
    AM_View_PresetInspector::TagButton* button = inspector->findTagButton(feature);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getState(0).fill, inspector->getColour(6))
        << "\"Tag Background\" on a preset one can tag";
    EXPECT_EQ(button->groupId, group("Features").tagGroupID);

    // Empty core texts read as missing; a three-line description is three lines high.
    setCoreText("MetaA", "");
    setCoreText("MetaD", "one\ntwo\nthree");
    settle();
    EXPECT_STREQ(inspector->getAuthorRow()->getText(), "by [no Author]");
    ASSERT_EQ(inspector->getDescriptionLabel()->getLines().size(), 3u);
    EXPECT_EQ(inspector->getDescriptionLabel()->getBounds().height, 3 * inspector->layoutLineHeight);
}

TEST_F(PresetInspector, TwoSelectedPresetsAndAPresetFromOutsideTheLibrary) {
    load("Preset 1");
    ASSERT_TRUE(list->addToSelection(*list->findPresetItem(file("Preset 2"))));
    ASSERT_EQ(list->getSelection().size(), 2u);
    // As the list tells its views of a new selection.
    inspector->receiveMessage(nullptr, AM_PresetListMessage::kSelectionChanged, 0, list);
    settle();
    EXPECT_STREQ(inspector->getNameRow()->getText(), "[Multiple Selection]");
    EXPECT_STREQ(inspector->getPathRow()->getText(), "");
    EXPECT_FALSE(inspector->getAuthorRow()->isVisible(false));
    EXPECT_FALSE(inspector->getBankRow()->isVisible(false));

    // Without an ID: the list's name, "[Loaded]" and the core's meta.
    list->selectOnlyPreset(nullptr);
    list->setCurrentPreset("From Elsewhere", "host");
    ASSERT_FALSE(list->getCurrentPresetId().has_value());
    setCoreText("MetaB", "");
    setCoreText("MetaA", "Someone");
    settle();
    EXPECT_STREQ(inspector->getNameRow()->getText(), "From Elsewhere");
    EXPECT_STREQ(inspector->getPathRow()->getText(), "[Loaded]");
    EXPECT_TRUE(inspector->getAuthorRow()->isVisible(false));
    EXPECT_STREQ(inspector->getAuthorRow()->getText(), "by Someone");
    EXPECT_STREQ(inspector->getBankRow()->getText(), "in [no Bank]");
}

// Presets of the host formats the library also indexes, loaded by the list, show without the ".h2p" meta
// rows; their tags (which only a ".h2p" file can hold for
// editing) come from the database on header-coloured buttons, and nothing of the preset shown before stays.
TEST_F(PresetInspector, PresetsOfTheOtherKindsShowTheirDatabaseTagsAsHeaders) {
    namespace fs = std::filesystem;
    const fs::path kinds = editor->local / "Kinds";
    fs::create_directories(kinds);
    const fs::path fixtures = fs::path(WENDELGRAM_TEST_FIXTURES) / "presets/kinds";
    const struct {
        const char* fixture;
        const char* file;
    } cases[] = {{"ours.fxp", "Wide.fxp"}, {"ours.vstpreset", "Wide.vstpreset"}};
    for (const auto& each : cases) {
        fs::copy_file(fixtures / each.fixture, kinds / each.file, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(list->newFiles().addDroppedFile(kinds / each.file));
    }

    const int64_t feature = group("Features").tags[0].tagID;
    const int64_t before = group("Features").tags[1].tagID;
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 1"), before, 2));
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file);
        load("Preset 1");
        setCoreText("MetaD", "Of Preset 1");
        settle();
        ASSERT_NE(inspector->findTagButton(before), nullptr);
        ASSERT_STREQ(inspector->getDescriptionLabel()->getText(), "Of Preset 1");
        const std::optional<int64_t> presetId =
            list->getDatabase()->getImpl().presetRows().getPresetID(kinds / each.file);
        ASSERT_TRUE(presetId);
        ASSERT_TRUE(list->getDatabase()->getImpl().presetRows().addTag(*presetId, feature));
        list->loadPresetFile(kinds / each.file);
        settle();
        EXPECT_EQ(list->getCurrentPresetId(), presetId) << "loaded";
        EXPECT_STREQ(inspector->getNameRow()->getText(), "Wide");
        EXPECT_FALSE(inspector->getAuthorRow()->isVisible(false));
        EXPECT_FALSE(inspector->getBankRow()->isVisible(false));
        EXPECT_FALSE(inspector->areTagsEditable());
        EXPECT_EQ(inspector->findTagButton(before), nullptr) << "the tag of the preset shown before";
        EXPECT_STRNE(inspector->getDescriptionLabel()->getText(), "Of Preset 1");
        AM_View_PresetInspector::TagButton* button = inspector->findTagButton(feature);
        ASSERT_NE(button, nullptr) << "the database's tag shows";
        EXPECT_EQ(button->getState(0).fill, inspector->getColour(2)) << "\"Header Background\"";

        // Its file keeps no tags: the menu offers none to set, where a choice would do nothing, but the
        // held tag can still be taken away.
        EXPECT_FALSE(list->tags().canTagPreset(*presetId));
        rightPress(*button);
        std::map<std::string, uint32_t> items;
        for (const Entry& entry : menu())
            if ((entry.flags & kMenuCheckable) != 0) items[entry.title] = entry.flags;
        EXPECT_EQ(items[group("Features").tags[0].name] & (kMenuChecked | kMenuDisabled), kMenuChecked);
        EXPECT_NE(items[group("Features").tags[1].name] & kMenuDisabled, 0u);
        editor->viewMan->endMenu();
    }
}

TEST_F(PresetInspector, TheTagInspectorSwitchShowsOrHidesOnlyTheCategories) {
    load("Preset 1");
    const bool was = list->isTagInspectorVisible();
    for (int round = 0; round < 2; ++round) {
        list->toggleTagInspector();
        const bool shown = list->isTagInspectorVisible();
        EXPECT_EQ(inspector->getTagSection("Categories")->isVisible(false), shown);
        EXPECT_TRUE(inspector->getTagSection("Features")->isVisible(false));
        EXPECT_TRUE(inspector->getTagSection("Character")->isVisible(false));
    }
    EXPECT_EQ(list->isTagInspectorVisible(), was);

    // A hidden Categories section takes no room: the next section follows the Usage section at the
    // distance Categories would, not one spacer further down.
    const AM_ViewControl* usage = inspector->getUsageLabel()->getParentControl();
    const auto gapAfterUsage = [&](const char* next) {
        const AM_Rect& above = usage->getBounds();
        return inspector->getTagSection(next)->getBounds().y - (above.y + above.height);
    };
    float gaps[2] = {};
    for (int round = 0; round < 2; ++round) {
        list->toggleTagInspector();
        gaps[list->isTagInspectorVisible() ? 0 : 1] =
            gapAfterUsage(list->isTagInspectorVisible() ? "Categories" : "Features");
    }
    EXPECT_FLOAT_EQ(gaps[1], gaps[0]);
    EXPECT_GT(gaps[0], 0) << "a spacer stands between the sections";
}

TEST_F(PresetInspector, TheTagMenuRemovesAndSetsTagsAndWritesTheGroupTextBack) {
    const AM_Tags::TagGroup& echo = category(0);
    const AM_Tags::TagGroup& space = category(1);
    const int64_t first = echo.tags[0].tagID, second = space.tags[0].tagID;
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 2"), first, 2));
    load("Preset 2");
    AM_View_PresetInspector::TagButton* button = inspector->findTagButton(first);
    ASSERT_NE(button, nullptr);
    rightPress(*button);
    std::vector<Entry> shown = menu();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0].title, "Remove Tag '" + std::string(button->getText()) + "'");
    EXPECT_EQ(shown[1].title, "-");
    EXPECT_EQ(shown[2].title, "Create Search from Tags");
    EXPECT_EQ(shown[3].title, "-");
    // Displayed groups: one sub-menu per category with the preset's count, its tags checked when held.
    ASSERT_TRUE(catalogue().displaysGroups);
    std::vector<std::string> subMenus;
    for (const Entry& entry : shown)
        if ((entry.flags & kMenuSubMenu) != 0) subMenus.push_back(entry.title);
    std::vector<std::string> expected;
    for (const AM_Tags::TagGroup* sub : catalogue().getSubGroups(group("Categories")))
        expected.push_back(sub->name + (sub == &echo ? " (1)" : " (0)"));
    EXPECT_EQ(subMenus, expected);
    const auto item = [&](const std::string& title) {
        for (const Entry& entry : menu())
            if (entry.title == title && (entry.flags & kMenuCheckable) != 0) return entry.flags;
        return 0u;
    };
    EXPECT_NE(item(echo.tags[0].name) & kMenuChecked, 0u);
    EXPECT_EQ(item(echo.tags[1].name) & (kMenuChecked | kMenuDisabled), 0u) << "an \".h2p\" file keeps tags";

    // An unchecked item sets its tag (of another category: one of the same would replace the first); the
    // category text follows in the core on the next pass.
    choose(space.tags[0].name);
    EXPECT_EQ(tagsOf("Preset 2"), (std::vector<int64_t>{first, second}));
    settle();
    EXPECT_EQ(coreText("MetaCat"), catalogue().joinTagNames({first, second}));
    EXPECT_EQ(sectionTexts("Categories").size(), 2u);

    // The remove entry takes the pressed tag away.
    rightPress(*inspector->findTagButton(first));
    choose(menu()[0].title);
    EXPECT_EQ(tagsOf("Preset 2"), (std::vector<int64_t>{second}));
    settle();
    EXPECT_EQ(coreText("MetaCat"), catalogue().joinTagNames({second}));
    EXPECT_EQ(inspector->findTagButton(first), nullptr);
    EXPECT_NE(inspector->findTagButton(second), nullptr);
}

TEST_F(PresetInspector, AHeaderMenuStartsWithTheSearchAndARebuildLeavesTheMenuWorking) {
    const int64_t feature = group("Features").tags[1].tagID;
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 1"), feature, 2));
    load("Preset 1");
    rightPress(*inspector->getTagSection("Features"));
    std::vector<Entry> shown = menu();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].title, "Create Search from Tags");
    EXPECT_EQ(shown.size(), 2 + group("Features").tags.size()) << "the search, a separator, one item per tag";
    editor->viewMan->endMenu();

    // A database notice rebuilds the inspector under the open menu: its actions hold the tag, not a button.
    rightPress(*inspector->findTagButton(feature));
    inspector->receiveMessage(nullptr, AM_PresetListMessage::kPresetsChanged, 0, nullptr);
    settle();
    choose(menu()[0].title);
    EXPECT_TRUE(tagsOf("Preset 1").empty());
    settle();
    EXPECT_EQ(inspector->findTagButton(feature), nullptr);
}

TEST_F(PresetInspector, ASearchFromTagsAtTheRootHasNoPathAndShowsItsFolder) {
    const AM_Tags::TagGroup& space = category(1);
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 3"), space.tags[0].tagID, 2));
    load("Preset 3");
    list->selectFolder(list->getRootFolder());
    ASSERT_EQ(list->getDisplayFolderPath(), list->getRootFolder()->getPath());
    inspector->createSearchFromTags();
    const auto* shown = dynamic_cast<const PresetSearchItemFolder*>(list->getCurrentFolder());
    ASSERT_NE(shown, nullptr) << "the new search's folder is shown";
    ASSERT_NE(shown->getSearchItem(), nullptr);
    EXPECT_EQ(shown->getSearchItem()->searchPath, "");
    EXPECT_EQ(shown->getSearchItem()->tagsIncluded, (std::vector<int64_t>{space.tags[0].tagID}));
    std::vector<std::string> names;
    for (const PresetListItem& item : list->getPresets())
        names.push_back(item.getPath().stem().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Preset 3"}));
}

TEST_F(PresetInspector, ARenameInputRenamesTheCurrentPresetOnlyWithANewName) {
    load("Preset 4");
    inspector->endTextInput(AM_View_PresetInspector::kInputRename, "Preset 4");
    inspector->endTextInput(AM_View_PresetInspector::kInputRename, "");
    inspector->endTextInput(3, "Other");
    EXPECT_TRUE(std::filesystem::exists(file("Preset 4")));
    inspector->endTextInput(AM_View_PresetInspector::kInputRename, "Preset Four");
    EXPECT_FALSE(std::filesystem::exists(file("Preset 4")));
    EXPECT_TRUE(std::filesystem::exists(file("Preset Four")));
    list->loadPresetFile(file("Preset Four"));
    inspector->endTextInput(AM_View_PresetInspector::kInputRename, "Preset 4");
    EXPECT_TRUE(std::filesystem::exists(file("Preset 4")));
}

// A save makes the file it wrote the loaded preset, a new file as well as one written over in another
// folder: the inspector shows the saved preset, never the one loaded before.
TEST_F(PresetInspector, ASavedPresetIsShownInPlaceOfTheOneLoadedBefore) {
    auto* saves = dynamic_cast<PresetFileFolder*>(editor->folder("Saves"));
    ASSERT_NE(saves, nullptr);
    const int32_t format = editor->bridge.getPresetFormat();
    editor->bridge.setPresetFormat(1); // the product's own ".h2p"
    for (const char* name : {"Saved New", "Save B"}) {
        SCOPED_TRACE(name);
        load("Preset 1");
        ASSERT_STREQ(inspector->getNameRow()->getText(), "Preset 1");
        ASSERT_TRUE(list->saving().savePreset(name, true, false, saves));
        settle();
        const std::optional<int64_t> current = list->getCurrentPresetId();
        ASSERT_TRUE(current.has_value());
        const std::optional<AM_Presets::PresetEntry> saved =
            list->getDatabase()->getImpl().presetRows().getPresetInfo(*current);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->name, name);
        EXPECT_EQ(saved->fsFolder, saves->getDirectory());
        EXPECT_STREQ(inspector->getNameRow()->getText(), name);
        EXPECT_STREQ(inspector->getPathRow()->getText(), saved->dbFolder.c_str());
    }
    const std::filesystem::path added = editor->local / "Saves" / "Saved New.h2p";
    list->getDatabase()->getImpl().presetRows().deletePreset(
        list->getDatabase()->getImpl().presetRows().getPresetID(added).value_or(-1), false);
    std::filesystem::remove(added);
    editor->bridge.setPresetFormat(format);
}

// Content that shrinks while the frame shows its end keeps its last line at the bottom.
TEST_F(PresetInspector, ShrinkingContentScrolledToTheEndEndsAtTheTrackHeight) {
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 1"), group("Features").tags[0].tagID, 2));
    load("Preset 1");
    inspector->setSize(240, 150);
    inspector->receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    setCoreText("MetaD", "one\ntwo\nthree\nfour\nfive\nsix");
    settle();
    const AM_ScrollBar& bar = inspector->getScrollBar();
    ASSERT_TRUE(bar.isScrollable());
    inspector->mouseWheel(0, -50);
    settle();
    EXPECT_EQ(bar.position, bar.total - bar.visible());
    setCoreText("MetaD", "one");
    settle();
    ASSERT_TRUE(bar.isScrollable());
    EXPECT_EQ(bar.position, bar.total - bar.trackRect.height);
    EXPECT_EQ(inspector->getContentStack()->getBounds().y, inspector->getBounds().y - bar.position);
}

// Content taller than the view, at the top and scrolled, painted beneath as many clipping levels as the
// editor's browser page nests: not one pixel outside the view changes (the last section's tags once drew
// below it, over the page's buttons).
TEST_F(PresetInspector, ContentTallerThanTheViewDrawsNothingOutsideIt) {
    ASSERT_TRUE(list->tags().setPresetTag(id("Preset 1"), group("Features").tags[0].tagID, 2));
    load("Preset 1");
    inspector->setSize(240, 150);
    inspector->receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    setCoreText("MetaD", "one\ntwo\nthree\nfour\nfive\nsix");
    settle();
    ASSERT_TRUE(inspector->getScrollBar().isScrollable());
    AM_Context& context = *editor->viewMan->getContext();
    ASSERT_NE(context.getPixels(), nullptr);
    const AM_Rect& b = inspector->getBounds();
    const float s = context.getScale();
    const vec2 origin = context.getOrigin();
    // The back end's clip box takes in the device pixel just past the clip's right and bottom edges (its own
    // rounding, not the views'): the view's pixels here include that row and column.
    const auto inside = [&](int32_t x, int32_t y) {
        return x >= b.x * s + origin.x && x <= (b.x + b.width) * s + origin.x && y >= b.y * s + origin.y &&
               y <= (b.y + b.height) * s + origin.y;
    };
    constexpr int kPageLevels = 12;
    for (const float wheel : {0.0f, -3.0f}) {
        inspector->mouseWheel(0, wheel);
        settle();
        const std::size_t bytes = static_cast<std::size_t>(context.getHeight()) * context.getStride() * 4;
        std::memset(context.getPixels(), 0x5a, bytes);
        const std::vector<uint8_t> before(context.getPixels(), context.getPixels() + bytes);
        for (int i = 0; i < kPageLevels; ++i)
            context.pushClip();
        paint();
        for (int i = 0; i < kPageLevels; ++i)
            context.popClip();
        int32_t outside = 0;
        for (int32_t y = 0; y < context.getHeight(); ++y)
            for (int32_t x = 0; x < context.getWidth(); ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * context.getStride() + x) * 4;
                if (!inside(x, y) && std::memcmp(&before[at], context.getPixels() + at, 4) != 0) ++outside;
            }
        EXPECT_EQ(outside, 0) << "pixels changed outside the view, scrolled by " << wheel;
    }
}

// The skin's text names only what differs from the defaults.
TEST_F(PresetInspector, PropertiesAtTheirDefaultsWriteNoLine) {
    const auto written = [this] {
        std::FILE* file = std::tmpfile();
        inspector->outputProperties(file);
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return text;
    };
    inspector->tagFontSize = 9;
    EXPECT_EQ(written().find("tag font size"), std::string::npos);
    EXPECT_EQ(written().find("content font size"), std::string::npos);
    inspector->tagFontSize = 11;
    inspector->contentFontSize = 12;
    EXPECT_NE(written().find("tag font size"), std::string::npos);
    EXPECT_NE(written().find("content font size"), std::string::npos);
}

// A test host that keeps the last menu a control shows.
struct MenuKeepingHost : TestViewHost, AM_View_ControlServices {
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    void showObjectMenu(AM_Point, AM_Menu::Menu&& shown) override {
        menu = std::make_unique<AM_Menu::Menu>(std::move(shown));
    }
    std::unique_ptr<AM_Menu::Menu> menu;
};

// A tag list whose categories hide their sub-groups ("CategoriesHidden"): the filter shows every category
// tag in one flat row, and the inspector's Categories menu lists them directly by their first alternative
// name, no sub-menus.
TEST(TagViewsFlat, OneFlatRowOfCategoryTagsAndAMenuWithoutSubMenus) {
    PresetLibraryRig rig;
    const std::filesystem::path tagList = rig.data / "Data" / "Wendelgram_Presets.tags";
    std::string text;
    {
        std::ifstream in(tagList, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = text.find("\nCategories:");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("\nCategories:"), "\nCategoriesHidden:");
    std::ofstream(tagList, std::ios::binary | std::ios::trunc) << text;
    rig.writePreset("Presets/Wendelgram/Tags/p1.h2p");
    std::unique_ptr<ModulePresetList> made = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*made));
    ControlRig controls;
    ModulePresetList* list = controls.bridge.adoptModulePresetList(std::move(made));
    const AM_Tags::Description& tags = list->getDatabase()->getImpl().tagCatalogue();
    ASSERT_FALSE(tags.displaysGroups);
    std::vector<std::string> flat;
    for (const AM_Tags::TagGroup* sub :
         tags.getSubGroups(*tags.findGroupByName("Categories", AM_Tags::compareExactly)))
        for (const AM_Tags::Tag& tag : sub->tags)
            flat.push_back(tags.getTagName(tag.tagID, 2));

    PresetViewsTextContext context;
    auto* filter = new AM_View_TagFilter(&controls.host, {0, 0, 300, 400});
    controls.root->addChildControl(filter, 0xFFFFFFFFu, false);
    for (int i = 0; i < 3 && filter->getFlatCategoryRow() == nullptr; ++i) {
        filter->paintTree(&context, filter->getBounds(), true, false, false);
        filter->layoutPass();
    }
    ASSERT_NE(filter->getFlatCategoryRow(), nullptr);
    EXPECT_EQ(filter->getCategoryRow(), nullptr) << "no row of categories";
    std::vector<std::string> shown;
    for (AM_ViewControl* c = filter->getFlatCategoryRow()->getFirstChildControl(); c != nullptr;
         c = c->getNextSiblingControl())
        shown.emplace_back(c->getText());
    EXPECT_EQ(shown, flat);

    // The inspector's Categories header: the search entry, a separator, every category tag.
    const std::filesystem::path file = rig.data / "Presets/Wendelgram/Tags/p1.h2p";
    list->loadPresetFile(file);
    ASSERT_TRUE(list->getCurrentPresetId().has_value());
    MenuKeepingHost menuHost;
    menuHost.bridge = &controls.bridge;
    auto inspector = std::make_unique<AM_View_PresetInspector>(&menuHost, AM_Rect{0, 0, 240, 400});
    for (int i = 0; i < 3 && inspector->getTagSection("Categories") == nullptr; ++i) {
        inspector->paintTree(&context, inspector->getBounds(), true, false, false);
        inspector->layoutPass();
    }
    AM_View_Header* categories = inspector->getTagSection("Categories");
    ASSERT_NE(categories, nullptr);
    inspector->showMenu(*categories, {2, 2}, 2);
    ASSERT_NE(menuHost.menu, nullptr);
    std::vector<std::string> entries;
    for (const auto& item : menuHost.menu->getItems()) {
        EXPECT_EQ(dynamic_cast<const AM_Menu::Menu*>(item.get()), nullptr) << "no sub-menu";
        const auto* action = dynamic_cast<const AM_Menu::Action*>(item.get());
        if (action != nullptr && (action->flags & kMenuCheckable) != 0) entries.push_back(action->title);
    }
    ASSERT_FALSE(menuHost.menu->getItems().empty());
    EXPECT_EQ(menuHost.menu->getItems().front()->title, "Create Search from Tags");
    EXPECT_EQ(entries, flat);
}

} // namespace
