// The browser page of our skin with its tag views, headless at GUI scales 1 and 2: the whole page with the
// inspector column beside the folder column and the list after "Cassette Echo" was loaded; the tag filter
// of the search pane with a category chosen, one of its tags included and the delete button of that tag
// (both optional rows); the inspector scrolled down to its tags.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "AM_View/browser/AM_View_PresetInspector.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetListDatabase.h"
#include "support/BrowserEditor.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

// The part of `image` under `bounds` (unscaled pixels) at GUI scale `scale`.
PngImage tagViewCrop(const PngImage& image, const AM_Rect& bounds, int32_t scale) {
    const auto x0 = static_cast<int32_t>(bounds.x) * scale;
    const auto y0 = static_cast<int32_t>(bounds.y) * scale;
    PngImage part{
        static_cast<int32_t>(bounds.width) * scale, static_cast<int32_t>(bounds.height) * scale, {}};
    for (int32_t y = y0; y < y0 + part.height; ++y) {
        const auto row = image.bgra.begin() + 4 * (static_cast<std::ptrdiff_t>(y) * image.width + x0);
        part.bgra.insert(part.bgra.end(), row, row + 4 * part.width);
    }
    return part;
}

// Our page with the inspector column shown and "Cassette Echo" loaded.
class TagViewsPage : public ::testing::Test {
protected:
    void SetUp() override {
        list = editor.presets();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(editor.tickUntilReady());
        list->loadPresetFile(editor.data / "FactoryPresets/Wendelgram/Dub & Tape/Cassette Echo.h2p");
        editor.click("PresetsButton");
        browser = editor.control<AM_View_PresetBrowser>("PresetBrowser");
        ASSERT_NE(browser, nullptr);
        list->getPreferences()[PresetBrowserPreference::showPresetInspector].set(true);
        browser->arrangePanes();
        inspector = editor.control<AM_View_PresetInspector>("_PresetInspectorView");
        filter = editor.control<AM_View_TagFilter>("_TagFilterView");
        ASSERT_NE(inspector, nullptr);
        ASSERT_NE(filter, nullptr);
        settle();
    }
    // Paints and ticks until the tag views are built and laid out and the folder counts are in.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            editor.viewMan->redrawAll();
            editor.viewMan->timerTick();
        }
        editor.tickUntilCounted();
        editor.viewMan->redrawAll();
    }
    PngImage shot(const AM_ViewControl* only, int32_t scale) const {
        const PngImage whole = toPng(*editor.viewMan->getContext());
        return only != nullptr ? tagViewCrop(whole, only->getBounds(), scale) : whole;
    }
    // The golden `name` at scale 1, then `name`Scale2 at scale 2.
    void expectGoldens(const std::string& name, const AM_ViewControl* only) {
        expectMatchesGoldenImage(name + ".png", shot(only, 1));
        editor.viewMan->setGuiScale(2);
        settle();
        expectMatchesGoldenImage(name + "Scale2.png", shot(only, 2));
    }

    BrowserEditor editor;
    ModulePresetList* list = nullptr;
    AM_View_PresetBrowser* browser = nullptr;
    AM_View_PresetInspector* inspector = nullptr;
    AM_View_TagFilter* filter = nullptr;
};

TEST_F(TagViewsPage, TheCompletePageWithTheInspectorAtGuiScalesOneAndTwo) {
    ASSERT_TRUE(inspector->isVisible(true));
    EXPECT_STREQ(inspector->getNameRow()->getText(), "Cassette Echo");
    EXPECT_STREQ(inspector->getAuthorRow()->getText(), "by Wendelgram Factory");
    EXPECT_STREQ(inspector->getBankRow()->getText(), "in Dub & Tape");
    EXPECT_EQ(inspector->getTagButtons(inspector->getTagSection("Character")).size(), 2u)
        << "Lo-Fi, Saturated";
    // Side by side: the folder column, the list and the inspector do not overlap.
    const AM_Rect& folders = editor.control("_PresetManagerStack")->getBounds();
    const AM_Rect& presets = editor.control("_PresetSelectorStack")->getBounds();
    const AM_Rect& info = editor.control("_PresetInspectorStack")->getBounds();
    EXPECT_LE(folders.x + folders.width, presets.x);
    EXPECT_LE(presets.x + presets.width, info.x);
    EXPECT_LE(info.x + info.width, browser->getBounds().x + browser->getBounds().width);
    expectGoldens("EditorBrowserInspector", nullptr);
}

TEST_F(TagViewsPage, TheTagFilterWithACategoryAndBothOptionalRows) {
    editor.click("_SearchButton");
    settle();
    ASSERT_TRUE(filter->isVisible(true));
    const AM_Tags::Description& tags = list->getDatabase()->getImpl().tagCatalogue();
    const AM_Tags::TagGroup* echo =
        tags.getSubGroups(*tags.findGroupByName("Categories", AM_Tags::compareExactly)).front();
    filter->mouseDown(*filter->findButton(AM_View_TagFilter::kCategory, echo->tagGroupID), AM_Point{}, 0);
    settle();
    filter->mouseDown(*filter->findButton(AM_View_TagFilter::kSubCategoryTag, echo->tags[1].tagID),
                      AM_Point{}, 0);
    settle();
    EXPECT_TRUE(filter->getSubCategoryRow()->isVisible(false));
    EXPECT_TRUE(filter->getSelectedTagsRow()->isVisible(false));
    EXPECT_NE(filter->findButton(AM_View_TagFilter::kDeleteTag, echo->tags[1].tagID), nullptr);
    expectGoldens("EditorTagFilter", filter);
}

TEST_F(TagViewsPage, TheInspectorScrolledToItsTags) {
    const AM_ScrollBar& bar = inspector->getScrollBar();
    ASSERT_TRUE(bar.isScrollable()) << "the column is shorter than the preset's rows and tags";
    inspector->mouseWheel(0, -20);
    settle();
    EXPECT_EQ(bar.position, bar.total - bar.visible()) << "to the end";
    expectGoldens("EditorInspectorScrolled", inspector);
}

} // namespace
