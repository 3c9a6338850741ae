// The browser page of our skin in the product's editor over the factory bank: the header's "Presets" button
// shows it in place of the face and back, "RESTORE" brings back the sound the page opened with, the arrows
// step through the library and the indicator shows the database's state.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "support/BrowserEditor.h"

TEST(PresetBrowserEditor, ThePresetsPageRestoresTheSoundItOpenedWithAndTheArrowsStep) {
    BrowserEditor editor;
    ModulePresetList* list = editor.presets();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(editor.tickUntilReady());
    auto* browser = editor.control<AM_View_PresetBrowser>("PresetBrowser");
    auto* presetsButton = editor.control<AM_View_Button>("PresetsButton");
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(presetsButton, nullptr);
    EXPECT_FALSE(browser->isVisible(false)) << "the face first";
    EXPECT_TRUE(editor.control("InputPanel")->isVisible(false));
    EXPECT_STREQ(editor.control<AM_StateButton::Control>("_DatabaseUpdateIndicator")->getText(), "ready");

    editor.click("NextPresetButton");
    const std::string first = list->getCurrentPresetName();
    ASSERT_NE(first, "...") << "the arrow loaded the first preset";
    EXPECT_EQ(editor.bridge.getPresetnameFromState(), first);
    const float regen = editor.value("Delay", "Regen");

    editor.click("PresetsButton");
    EXPECT_TRUE(browser->isVisible(false));
    EXPECT_TRUE(presetsButton->isOn());
    EXPECT_FALSE(editor.control("InputPanel")->isVisible(false)) << "the page shows in place of the face";
    EXPECT_TRUE(editor.control("InfoDisplay")->isVisible(false)) << "the header stays";
    ASSERT_NE(list->getLoadedState(), nullptr);
    EXPECT_STREQ(editor.control<AM_View_Label>("_RestoreLabel")->getText(), first.c_str());

    // The sound changed, then "RESTORE".
    const float changed = regen > 50 ? 10.0f : 90.0f;
    editor.host.set("Delay", "Regen", changed);
    editor.click("_RestoreButton");
    EXPECT_EQ(editor.value("Delay", "Regen"), regen);
    EXPECT_EQ(list->getCurrentPresetName(), first);

    editor.click("NextPresetButton");
    const std::string second = list->getCurrentPresetName();
    EXPECT_NE(second, first);
    EXPECT_EQ(editor.bridge.getPresetnameFromState(), second);
    editor.click("PreviousPresetButton");
    EXPECT_EQ(list->getCurrentPresetName(), first);

    editor.click("PresetsButton");
    EXPECT_FALSE(browser->isVisible(false));
    EXPECT_TRUE(editor.control("InputPanel")->isVisible(false));
    EXPECT_EQ(list->getLoadedState(), nullptr) << "the snapshot lives while the page shows";
}
