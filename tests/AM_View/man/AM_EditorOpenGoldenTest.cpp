// The whole editor opened headless over the product's engine from a data folder of the test's own: with
// the product's skin at GUI scales 1 and 2, and with a scripts folder that lacks it (the message pane).
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ProductHost.h"
#include "support/TempHome.h"

namespace {

struct OpenEditor {
    explicit OpenEditor(bool withSkin)
        : data(TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data")), host(48000),
          bridge(host.engine) {
        const std::filesystem::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        std::filesystem::create_directories(data / "Scripts");
        if (withSkin) std::filesystem::copy(source / "Scripts", data / "Scripts");
        std::filesystem::copy(source / "Images", data / "Images", std::filesystem::copy_options::recursive);
        // The header shows the current preset's name.
        host.engine.setPresetName("Warm Echoes.h2p");
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        window = {0, 0, 1200, 600};
        viewMan->initialize(window);
        // The status panel hears the current preset's name along the display chain (from the window as it
        // opens, and from the preset list), which names the engine's preset once the library knows it.
        std::string name = "Warm Echoes";
        viewMan->sendAlongDisplayChain(AM_PresetListMessage::kCurrentPresetName, 0, name.data());
        viewMan->redrawAll();
    }
    ~OpenEditor() { viewMan.reset(); }

    // A click in the middle of the control `name`, as the user makes it; false when there is none.
    bool click(const char* name) {
        auto* control =
            dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
        if (control == nullptr) return false;
        const AM_Rect& b = control->getBounds();
        AM_Point down{b.x + b.width / 2, b.y + b.height / 2};
        AM_Point up = down;
        viewMan->handleMouseDown(down, 0);
        viewMan->handleMouseUp(up);
        return true;
    }
    // The window after `button` was clicked, at GUI scale `scale`.
    PngImage after(const char* button, int32_t scale) {
        if (!click(button)) return {};
        viewMan->setGuiScale(scale);
        viewMan->timerTick();
        viewMan->redrawAll();
        return toPng(*viewMan->getContext());
    }

    TempHome home;
    std::filesystem::path data;
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_Rect window{};
};

} // namespace

TEST(EditorOpenGolden, OurSkinOpensAtItsOwnSize) {
    OpenEditor editor(true);
    EXPECT_EQ(editor.viewMan->getMissingResourcesLabel(), nullptr);
    EXPECT_EQ(editor.window.width, 960);
    EXPECT_EQ(editor.window.height, 440);
    const AM_Context* context = editor.viewMan->getContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getWidth(), 960);
    EXPECT_EQ(context->getHeight(), 440);
    expectMatchesGoldenImage("EditorSkin.png", toPng(*context));
}

TEST(EditorOpenGolden, OurSkinAtGuiScaleTwoIsDrawnAtTwiceTheSize) {
    OpenEditor editor(true);
    editor.viewMan->setGuiScale(2);
    editor.viewMan->redrawAll();
    const AM_Context* context = editor.viewMan->getContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getWidth(), 1920);
    EXPECT_EQ(context->getHeight(), 880);
    expectMatchesGoldenImage("EditorSkinScale2.png", toPng(*context));
}

TEST(EditorOpenGolden, AScriptsFolderWithoutTheSkinOpensTheMessagePane) {
    OpenEditor editor(false);
    EXPECT_NE(editor.viewMan->getMissingResourcesLabel(), nullptr);
    EXPECT_EQ(editor.window.width, 600);
    EXPECT_EQ(editor.window.height, 400);
    EXPECT_EQ(editor.viewMan->getContext()->getWidth(), 600);
    EXPECT_EQ(editor.viewMan->getContext()->getHeight(), 400);
    expectMatchesGoldenImage("EditorMessagePane.png", toPng(*editor.viewMan->getContext()));
}

// "Learn" frames every control that MIDI learn can assign, each apart from its neighbours.
TEST(EditorOpenGolden, LearnModeFramesEachLearnableControlApart) {
    for (const int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        OpenEditor editor(true);
        expectMatchesGoldenImage(scale == 1 ? "EditorLearnMode.png" : "EditorLearnModeScale2.png",
                                 editor.after("MidiLearnButton", scale));
    }
}

// "Settings" shows the preferences, with the note under them naming the values as the page shows them.
TEST(EditorOpenGolden, TheSettingsPagesNoteAgreesWithTheValuesItShows) {
    for (const int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        OpenEditor editor(true);
        expectMatchesGoldenImage(scale == 1 ? "EditorSettingsPage.png" : "EditorSettingsPageScale2.png",
                                 editor.after("SettingsButton", scale));
    }
}
