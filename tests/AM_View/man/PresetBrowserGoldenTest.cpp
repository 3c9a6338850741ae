// The browser page of our skin over the factory bank, headless at GUI scales 1 and 2: the display folder's
// path, the "RESTORE" pair, the presets of the folder with the current one and one with a favourite mark,
// the view switches and the database's state.
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/browser/AM_View_PresetBrowser.h"
#include "support/BrowserEditor.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

TEST(PresetBrowserGolden, TheBrowserPageAtGuiScalesOneAndTwo) {
    BrowserEditor editor;
    ModulePresetList* list = editor.presets();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(editor.tickUntilReady());
    editor.click("NextPresetButton");
    ASSERT_GE(list->getPresets().size(), 3u);
    list->loadPreset(list->getPresets()[1]);
    list->setFavouriteMark({list->findPresetItem(list->getPresets()[2].getPath())}, 1);
    editor.click("PresetsButton");
    for (int i = 0; i < 3; ++i)
        editor.viewMan->timerTick();
    editor.viewMan->redrawAll();
    const AM_Context* context = editor.viewMan->getContext();
    ASSERT_NE(context, nullptr);
    expectMatchesGoldenImage("EditorBrowser.png", toPng(*context), 2);
    editor.viewMan->setGuiScale(2);
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorBrowserScale2.png", toPng(*editor.viewMan->getContext()), 2);
}
