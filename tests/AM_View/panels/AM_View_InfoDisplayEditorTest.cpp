// The status panel in the product's editor, opened headless over the product's engine with its skin: a
// knob of the skin reaches the panel through the view manager's information record, the popup sets the
// channel layout, and the initial state (at once or confirmed in the editor's own box) is one undo step.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/View_ButtonAction.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/man/AM_View_InitStateMessageBox.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/ModulePresetList.h"
#include "support/DialogEditor.h"
#include "support/ScanPatience.h"

namespace {

struct InfoDisplayEditor {
    InfoDisplayEditor() {
        AM_Rect bounds{300, 4, 300, 36};
        display = static_cast<AM_View_InfoDisplay*>(editor.viewMan->createControl("InfoDisplay", &bounds));
        editor.viewMan->getRootControl()->addChildControl(display, kAllLayers, false);
        display->setEditMode(false, false);
        display->setVisible(true, kAllLayers, false);
        settleLibrary();
        editor.tick(AM_View_InfoDisplay::kHoldTicks + 1);
    }
    // The library's first scan ends on a tick of its own and asks for a refresh of every control, during
    // which a turned knob publishes nothing: wait for it, so that the knob below is turned on a quiet editor.
    void settleLibrary() const {
        const ModulePresetList* presets = editor.bridge.getModulePresetList("Presets");
        ASSERT_NE(presets, nullptr);
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (presets->getDatabaseState() != static_cast<int>(AM_Presets::DatabaseState::ready) &&
               std::chrono::steady_clock::now() < until) {
            editor.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        editor.tick();
        ASSERT_FALSE(editor.viewMan->isInterfaceUpdatePending());
    }
    View_ButtonAction* action(const char* name) const {
        std::vector<View_ButtonAction*> actions;
        display->getButtonActions(actions);
        for (View_ButtonAction* a : actions)
            if (a->getActionName() == name) return a;
        return nullptr;
    }
    std::string presetName() {
        char name[256] = {};
        editor.host.engine.getPresetName(name, sizeof name);
        return name;
    }
    std::vector<std::string> paint() const {
        AM_AGG_Context context(700, 60);
        display->draw(&context);
        return display->getDrawnTexts();
    }
    // Chooses the popup entry `text` of the table the last popup filled.
    void choose(const char* text) const {
        const AM_MenuTable& table = editor.viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (const AM_MenuEntry* entry = table.getEntry(i);
                entry->text != nullptr && std::strcmp(entry->text, text) == 0) {
                display->performMenuCommand(0, 0, 0, entry);
                return;
            }
        ADD_FAILURE() << "no entry " << text;
    }

    DialogEditor editor;
    AM_View_InfoDisplay* display = nullptr;
};

} // namespace

TEST(InfoDisplayEditor, TurningAKnobOfTheSkinShowsItsModuleParameterAndValue) {
    InfoDisplayEditor e;
    auto* knob = e.editor.control("Delay_Regen_Knob");
    ASSERT_NE(knob, nullptr);
    const float value = 0.5f;
    knob->setValueFromUser(0, &value);
    EXPECT_EQ(e.display->getView(), AM_View_InfoDisplay::View::infoRecord);
    EXPECT_EQ(e.display->getCurrentInfoKind(), 0);
    const AM_ViewInfoRecord* record = e.editor.viewMan->getInfoRecord(0);
    const std::vector<std::string> texts = e.paint();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Delay");
    EXPECT_EQ(texts[1], record->title);
    EXPECT_EQ(texts[2], record->text);
    EXPECT_EQ(e.editor.viewMan->getInfoRecord(2), nullptr);
}

// The header's page buttons set the editor's page, a setting of the instance and no sound: the panel keeps
// the preset's name rather than showing "PAGE" and a number.
TEST(InfoDisplayEditor, APageChangeKeepsThePresetsName) {
    InfoDisplayEditor e;
    const std::vector<std::string> before = e.paint();
    for (const char* button : {"MidiButton", "SettingsButton", "PresetsButton"}) {
        SCOPED_TRACE(button);
        ASSERT_NE(e.editor.control(button), nullptr);
        e.editor.click(button);
        e.editor.tick();
        EXPECT_EQ(e.display->getView(), AM_View_InfoDisplay::View::idle);
        EXPECT_EQ(e.paint(), before);
    }
}

TEST(InfoDisplayEditor, TheChannelPopupSetsTheLayout) {
    InfoDisplayEditor e;
    e.display->setProperty("channel", 0, "YES");
    e.display->mouseDown({310, 10}, AM_ViewInput::kControl);
    e.choose("stereo 5+6");
    const ParamInfo* layout = e.editor.bridge.findParameter("PCore", "ChLay");
    ASSERT_NE(layout, nullptr);
    // The engine takes an instance setting on its own thread; the host is told at once.
    const std::string told = "host " + std::to_string(layout->ParamID) + "=" + std::to_string(4.0f);
    EXPECT_NE(std::find_if(e.editor.bridge.journal.begin(), e.editor.bridge.journal.end(),
                           [&](const std::string& line) { return line.starts_with(told); }),
              e.editor.bridge.journal.end());
}

TEST(InfoDisplayEditor, TheInitialStateIsOneUndoStepAndItsConfirmationWaitsForOk) {
    InfoDisplayEditor e;
    ParamInfo* file = e.editor.bridge.findParameter("PCore", "PFile");
    ASSERT_NE(file, nullptr);
    e.editor.bridge.setStringParameter(file, "Tape Echo.h2p");
    ASSERT_EQ(e.presetName(), "Tape Echo");

    e.action(AM_View_InfoDisplay::kActionInitConfirm)->perform(nullptr);
    e.editor.tick();
    EXPECT_EQ(e.editor.textOf("ModalMessageHeadlineLabel"), AM_View_InitPlugiStateMessageBox::kHeadline);
    EXPECT_EQ(e.editor.textOf("ModalMessageAbortLabel"), "Cancel");
    EXPECT_EQ(e.editor.textOf("ModalMessageConfirmLabel"), "OK");
    e.editor.click("ModalMessageAbortButton");
    e.editor.tick();
    EXPECT_EQ(e.presetName(), "Tape Echo") << "Cancel does nothing";

    e.action(AM_View_InfoDisplay::kActionInitConfirm)->perform(nullptr);
    e.editor.tick();
    e.editor.click("ModalMessageConfirmButton");
    e.editor.tick();
    EXPECT_EQ(e.presetName(), "initialize") << "\"PFile\" is \"....h2p\"";

    e.editor.viewMan->undo();
    EXPECT_EQ(e.presetName(), "Tape Echo");

    e.display->mouseDown({310, 10}, 0);
    e.choose("init");
    EXPECT_EQ(e.presetName(), "initialize");
}

TEST(InfoDisplayEditor, AConfirmationWhosePanelWentResetsNothing) {
    InfoDisplayEditor e;
    ParamInfo* file = e.editor.bridge.findParameter("PCore", "PFile");
    e.editor.bridge.setStringParameter(file, "Kept.h2p");
    e.action(AM_View_InfoDisplay::kActionInitConfirm)->perform(nullptr);
    e.editor.tick();
    delete e.display;
    e.display = nullptr;
    e.editor.click("ModalMessageConfirmButton");
    e.editor.tick();
    EXPECT_EQ(e.presetName(), "Kept");
}
