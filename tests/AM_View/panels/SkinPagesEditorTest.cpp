// Our skin's MIDI and settings pages in the product's editor, opened headless over the product's engine:
// the learn overlay shown from the header learns a knob from the next controller the host hands the engine,
// the MIDI page's "Delete All" asks before it clears, and the settings page lists the preferences the
// editor described as it opened.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/Pixel32.h"
#include "AM_View/midi/AM_View_MidiAssignMenu.h"
#include "AM_View/midi/AM_View_MidiLearnPane.h"
#include "AM_View/panels/AM_View_PreferencesMenu.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "platform/posix/TimerService.h"
#include "support/DialogEditor.h"

namespace {

// The editor of the product with an empty MIDI-assign map (the map is the process's: an earlier test may
// have left assignments in it).
struct SkinPagesEditor {
    SkinPagesEditor() {
        editor.host.engine.clearMidiAssigns();
        settle();
    }
    // The engine's idle tick (it writes the MIDI-assign file and tells the editor), then the editor's.
    void settle(int editorTicks = 2) {
        platform::TimerService::instance().tickAll();
        editor.tick(editorTicks);
    }
    // The host hands the engine a controller message on MIDI channel 1.
    void controller(uint8_t number, uint8_t value) {
        const uint8_t bytes[] = {0xB0, number, value};
        editor.host.engine.processMidiMessage(bytes, 0);
    }
    MidiAssignMap& editorMap() { return editor.viewMan->getPreferencesView()->getMidiAssignMap(); }
    template <class Control> Control* control(const char* name) {
        return dynamic_cast<Control*>(editor.control(name));
    }
    // The green of the learn pane's own paint at the centre of the control named `name`.
    int green(AM_View_MidiLearnPane& pane, const char* name) {
        AM_AGG_Context context(960, 440);
        pane.draw(&context);
        const AM_Rect& b = editor.control(name)->getBounds();
        const auto x = static_cast<int32_t>(b.x + b.width / 2);
        const auto y = static_cast<int32_t>(b.y + b.height / 2);
        return context.getPixel32()[y * context.getStride() + x].green;
    }
    float page() { return editor.host.engine.getParameterValue(editor.host.index("PCore", "PAGE"), false); }

    DialogEditor editor;
};

} // namespace

TEST(SkinPagesEditor, TheLearnOverlayLearnsAKnobFromTheNextControllerTheHostSends) {
    SkinPagesEditor e;
    auto* pane = e.control<AM_View_MidiLearnPane>("MidiLearnPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isVisible(false)) << "hidden until asked for";
    e.editor.click("MidiLearnButton");
    e.editor.tick();
    ASSERT_TRUE(pane->isVisible(true)) << "the header's button shows it over the face";

    const int32_t regen = e.editor.host.index("Delay", "Regen");
    e.editor.click("Delay_Regen_Knob");
    e.editor.tick();
    EXPECT_EQ(e.editor.host.engine.getNumMidiLearnTargets(), 1) << "the click went to the pane, not the knob";
    const int unassigned = e.green(*pane, "Delay_Regen_Knob");

    e.controller(21, 127);
    EXPECT_FLOAT_EQ(e.editor.bridge.getAudioMan()->getParameterValue(regen, false),
                    e.editor.bridge.findParameter("Delay", "Regen")->maxValue)
        << "the learning controller moves the parameter at once";
    e.settle();
    {
        MidiAssignMap& map = e.editorMap();
        const std::lock_guard<std::mutex> guard(map.lock());
        ASSERT_EQ(map.getCount(), 1) << "the engine's change reached the editor's copy";
        EXPECT_EQ(map.at(0).parameter, regen);
        EXPECT_EQ(map.at(0).controller, 21);
        EXPECT_EQ(map.at(0).channel, 1);
    }
    EXPECT_GT(e.green(*pane, "Delay_Regen_Knob"), unassigned + 30) << "the knob's marker is \"CC set\"";
    EXPECT_EQ(e.green(*pane, "Delay_Mix_Knob"), unassigned) << "another knob's is not";

    const float before = e.editor.host.engine.getParameterValue(regen, false);
    e.controller(21, 0);
    EXPECT_LT(e.editor.host.engine.getParameterValue(regen, false), before) << "the assignment holds";

    e.editor.click("MidiLearnButton");
    e.editor.tick();
    EXPECT_FALSE(pane->isVisible(false)) << "a second click hides it";
    EXPECT_FLOAT_EQ(e.page(), 0.0f) << "the face stays";
}

TEST(SkinPagesEditor, TheMidiPagesDeleteAllAsksFirstAndClearsOnlyOnDelete) {
    SkinPagesEditor e;
    e.editor.host.engine.startMidiLearn(e.editor.host.index("Delay", "Mix"));
    e.controller(30, 64);
    e.settle();
    e.editor.click("MidiButton");
    e.editor.tick();
    EXPECT_FLOAT_EQ(e.page(), 2.0f);
    auto* table = e.control<AM_View_MidiAssignMenu>("MidiAssignMenu");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible(true));
    e.settle(AM_View_MidiAssignMenu::kPollTicks);
    ASSERT_EQ(table->getRowCount(), 1);

    AM_ViewControl* confirm = e.editor.control("MidiDeleteAllPane");
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isVisible(false));
    const struct {
        const char* button;
        int32_t rowsAfter;
    } cases[] = {{"MidiDeleteAllCancel", 1}, {"MidiDeleteAllConfirm", 0}};
    for (const auto& c : cases) {
        table->deleteAllMidiAssigns();
        EXPECT_TRUE(confirm->isVisible(true)) << c.button;
        e.editor.click(c.button);
        e.settle(AM_View_MidiAssignMenu::kPollTicks);
        EXPECT_FALSE(confirm->isVisible(false)) << c.button << " closes the question";
        EXPECT_EQ(table->getRowCount(), c.rowsAfter) << c.button;
    }

    e.editor.click("MidiButton");
    e.editor.tick();
    EXPECT_FLOAT_EQ(e.page(), 0.0f) << "a second click goes back to the face";
}

TEST(SkinPagesEditor, TheSettingsPageListsThePreferencesTheEditorDescribedAsItOpened) {
    SkinPagesEditor e;
    e.editor.click("SettingsButton");
    e.editor.tick();
    EXPECT_FLOAT_EQ(e.page(), 3.0f);
    auto* page = e.control<AM_View_PreferencesMenu>("PreferencesMenu");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible(true));
    const auto listed = [page](const char* title, const char* key) {
        for (const auto& group : page->getGroups())
            if (group.title == title)
                return std::any_of(group.records.begin(), group.records.end(),
                                   [key](const auto& record) { return record.key == key; });
        return false;
    };
    EXPECT_TRUE(listed("Interface", "Graphics Gamma"));
    EXPECT_TRUE(listed("Interface", "DefaultUISize"));
    EXPECT_TRUE(listed("Audio", "BaseLatencyBuffer16"));

    // The defaults the editor gave the missing preferences are in the file at once.
    const std::filesystem::path file =
        e.editor.home.userContent() / "Support/com.zivo.Wendelgram.Preferences.txt";
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("Graphics Gamma"), std::string::npos) << file;
}
