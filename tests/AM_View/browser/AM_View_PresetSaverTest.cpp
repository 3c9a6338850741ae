// The preset saver: the plug-in's saver in a headless editor over a real preset library (the save form,
// quick saves and steps with Alt, the format menu, dropped files), and the module savers' copy and paste
// through the clipboard every instance of the process shares, on a test engine with sibling modules.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetSaver.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/host/AM_FormSession.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "presets/library/ModulePresetList.h"
#include "support/LogCapture.h"
#include "support/SharedEditorSuite.h"

namespace {

// The modifiers are single bits and are combined with a bitwise or: Alt with Ctrl is 12, Alt with
// Shift is 9.
constexpr uint32_t kSaverTestShift = 1;
constexpr uint32_t kSaverTestRight = 2;
constexpr uint32_t kSaverTestCtrl = 4;
constexpr uint32_t kSaverTestAlt = 8;

// Reads the file byte for byte, without line-end translation, so two results can be compared to
// see whether a save changed it. A file that cannot be opened gives an empty string.
std::string saverFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a saver of its own on the editor supplied by the base class. Whatever a test
// changes in the list's preferences or the bridge is set again in SetUp, so the tests do not
// depend on their order.
class PresetSaverEditor : public SharedEditorSuite<PresetViewsEditor> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready);
        // These bounds contain the point 610, 25 that clickSaver presses; the two have to be
        // changed together.
        saver = editor->add(new AM_View_PresetSaver(editor->viewMan.get(), AM_Rect{600, 20, 40, 14}));
        ModulePresetList* list = editor->presets();
        // With both preferences off, the quick-save test can expect the very file it loaded to
        // change.
        list->getPreferences()[PresetBrowserPreference::alwaysSaveIntoUserFolder].set(false);
        list->getPreferences()[PresetBrowserPreference::generationalSave].set(false);
        // Format 1 is the entry "h2p" that the format menu test expects to find checked.
        editor->bridge.setPresetFormat(1);
        editor->bridge.nks = false;
    }
    // The menu is closed before the saver it was opened for is deleted.
    void TearDown() override {
        editor->viewMan->endMenu();
        delete saver;
    }
    // Loads the preset `name` of "Saves".
    void load(const std::string& name) {
        editor->show("Saves");
        ModulePresetList* list = editor->presets();
        for (const PresetListItem& item : list->getPresets())
            if (item.getEntry()->name == name) {
                list->loadPreset(item);
                return;
            }
        FAIL() << name;
    }
    bool clickSaver(uint32_t modifiers) { return editor->click({610, 25}, modifiers); }
    // The items of the popup menu the last click left in the table.
    std::vector<std::string> menuTitles() const {
        std::vector<std::string> titles;
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if ((table.getEntry(i)->flags & kMenuSeparator) == 0)
                titles.emplace_back(table.getEntry(i)->text);
        return titles;
    }
    // Compares only entries that have a text, and gives null when no title matches. The pointer
    // leads into the menu table, so it is used before the menu ends.
    const AM_MenuEntry* menuEntry(const std::string& title) const {
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (table.getEntry(i)->text != nullptr && title == table.getEntry(i)->text)
                return table.getEntry(i);
        return nullptr;
    }

    // Owned by the fixture: made in SetUp and deleted in TearDown.
    AM_View_PresetSaver* saver = nullptr;
};

TEST_F(PresetSaverEditor, AClickOpensTheSaveFormWithTheProposedName) {
    load("Save B");
    // Asked from the list itself instead of being spelled out, so the test checks that the form
    // shows the proposal and not how the name is formed.
    const std::string proposed = editor->presets()->saving().makeSaveName("Save B");
    EXPECT_FALSE(clickSaver(0));
    // The cast gives null both without a modal session and with one of another kind, so the
    // assertion below covers the two.
    auto* form = dynamic_cast<AM_SavePresetSession*>(editor->viewMan->getModalSession());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->getField(0)->getFieldText(), proposed);
    // Key 27 dismisses the form; the session is looked for again only after a timer tick.
    editor->viewMan->inputKeyDown(27, 0);
    editor->viewMan->timerTick();
    EXPECT_EQ(editor->viewMan->getModalSession(), nullptr);
}

// Each case starts from "Save B", with "Save A" before it and "Save C" after it. The save goes to
// the preset that was loaded, and only then does Ctrl step back or Shift step forward, which is
// why the changed file and the current preset can differ.
TEST_F(PresetSaverEditor, AltSavesOverTheCurrentPresetAndWithCtrlOrShiftStepsOn) {
    const struct {
        const char* loaded;
        uint32_t modifiers;
        const char* after;
    } cases[] = {{"Save B", kSaverTestAlt, "Save B"},
                 {"Save B", kSaverTestAlt | kSaverTestCtrl, "Save A"},
                 {"Save B", kSaverTestAlt | kSaverTestShift, "Save C"}};
    for (const auto& c : cases) {
        const std::filesystem::path file = editor->local / "Saves" / (std::string(c.loaded) + ".h2p");
        // Puts fresh text into the file for each case. Otherwise it would still hold the state
        // saved by the case before, and saving the same state again might leave it unchanged.
        editor->writePreset(std::string("Saves/") + c.loaded);
        const std::string before = saverFileText(file);
        load(c.loaded);
        clickSaver(c.modifiers);
        EXPECT_EQ(editor->viewMan->getModalSession(), nullptr) << "nothing asked";
        EXPECT_NE(saverFileText(file), before) << "the engine's state was saved over " << c.loaded;
        EXPECT_EQ(editor->current(), c.after) << c.modifiers;
    }
}

TEST_F(PresetSaverEditor, TheFormatMenuListsNksOnlyWhereTheHostFormatOffersIt) {
    clickSaver(kSaverTestRight);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"native", "h2p", "h2p extended"}));
    const AM_MenuEntry* checked = menuEntry("h2p");
    ASSERT_NE(checked, nullptr);
    EXPECT_NE(checked->flags & kMenuChecked, 0u) << "the current format";
    const AM_MenuEntry* extended = menuEntry("h2p extended");
    ASSERT_NE(extended, nullptr);
    // The entry is handed to the saver directly, while the menu is still open. The choice has to
    // show in two places, the bridge's format and the engine's "PForm" parameter.
    EXPECT_TRUE(editor->viewMan->handleMenuCommand(saver, 0, 0, 0, extended));
    EXPECT_EQ(editor->bridge.getPresetFormat(), 2);
    const ParamInfo* format = editor->bridge.findParameter("PCore", "PForm");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(editor->host.engine.getParameterValue(format->ParamID, false), 2.0f);
    editor->viewMan->endMenu();

    // Only this flag differs from the first click, so the fourth entry depends on it alone.
    editor->bridge.nks = true;
    clickSaver(kSaverTestRight);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"native", "h2p", "h2p extended", "nksfx"}));
}

TEST_F(PresetSaverEditor, OneDroppedPresetIsLoadedAndTwoAreNotAllowed) {
    editor->show("Saves");
    const std::filesystem::path a = editor->local / "Saves/Save A.h2p";
    const std::filesystem::path c = editor->local / "Saves/Save C.h2p";
    // Refusals come first and the accepted drop last. The second case carries a single path and is
    // still refused, so the item's type counts as well as the number of paths.
    const struct {
        AM_Clipboard::PathList paths;
        AM_Clipboard::Type type;
        const char* action;
    } cases[] = {{{a, c}, 3, AM_DragDrop::kNotAllowed},
                 {{a}, 6, AM_DragDrop::kNotAllowed},
                 {{c}, 3, "Load Preset %1"}};
    for (const auto& drag : cases) {
        // Declared inside the loop so that each case has a clipboard with just its own item, and
        // before the session that is built on it.
        AM_DragDrop::SessionCore core;
        core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(drag.type, drag.paths));
        core.getClipboard().allowedOperations = AM_DragDrop::kOperationCopy | AM_DragDrop::kOperationMove;
        AM_DragDrop::Session session(core);
        const AM_DragDrop::DropAction answer = saver->dragOver(session);
        EXPECT_EQ(answer.actionText, drag.action) << drag.paths.size();
        // A refused drag ends here; only an accepted one goes on to the drop.
        if (answer.actionText == AM_DragDrop::kNotAllowed) continue;
        // The text meant for the %1 of the action is the preset's name, without folder or
        // extension.
        EXPECT_EQ(answer.insertText, "Save C");
        EXPECT_TRUE(saver->drop(session));
        EXPECT_EQ(editor->current(), "Save C");
    }

    // A saver of a kind without a file type refuses with a log line; nothing escapes the control.
    struct KindlessSaver : AM_View_PresetSaver {
        using AM_View_PresetSaver::AM_View_PresetSaver;
        int32_t getListKind() override { return 7; }
    };
    KindlessSaver kindless(editor->viewMan.get(), AM_Rect{0, 0, 10, 10});
    AM_DragDrop::SessionCore core;
    // The same item that the ordinary saver accepted above.
    core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(3, AM_Clipboard::PathList{c}));
    core.getClipboard().allowedOperations = AM_DragDrop::kOperationCopy;
    AM_DragDrop::Session session(core);
    LogCapture log;
    EXPECT_EQ(kindless.dragOver(session).actionText, AM_DragDrop::kNotAllowed);
    // The drop is tried although the drag was refused, because it has to refuse by itself and not
    // rely on dragOver having been asked.
    EXPECT_FALSE(kindless.drop(session));
    EXPECT_TRUE(log.contains("unsupported type"));
}

// A test engine with two oscillators and a filter, each with a name parameter whose long name is the
// module's name, and the bridge and host of one instance's editor.
struct SaverModuleInstance {
    // The modules are engaged before the host and bridge are joined, and the host knows its bridge
    // before the bridge is told of the host.
    SaverModuleInstance() : bridge(engine) {
        std::vector<AM_AudioObject*> modules;
        for (const auto& [object, longName] :
             {std::pair{"Osc1: Osc 1", "Osc 1"}, std::pair{"Osc2: Osc 2", "Osc 2"},
              std::pair{"Filt1: Filter 1", "Filter 1"}}) {
            auto* module = new RecordingModule(&engine, object);
            module->declare(ParamInfo("Name", longName, kParamTypeComplexText, 0, 32, 0));
            // Starts at 0, the value the copy test expects a module to keep when nothing was
            // pasted into it.
            module->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0, 1, 0), 0x4);
            modules.push_back(module);
        }
        engine.engageWith(modules);
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
    }
    // The instance owns the saver and the caller only borrows it. The pointer stays valid when
    // more savers are added, because the vector moves its owning pointers and not the savers.
    // Connecting port 0 to the name parameter is what ties the saver to its module.
    AM_View_PresetSaver* saver(const char* module) {
        auto* made = new AM_View_PresetSaver(&host, AM_Rect{0, 0, 40, 14});
        savers.emplace_back(made);
        made->connectParameterPort(0, engine.findParameter(module, "Name"));
        return made;
    }
    // The parameter is used without a null check, so the module has to be one of the three
    // declared above.
    float level(const char* module) {
        return engine.getParameterValue(engine.findParameter(module, "Level")->ParamID, false);
    }
    void setLevel(const char* module, float value) {
        engine.setParameterValue(engine.findParameter(module, "Level")->ParamID, value, false);
    }

    // The order of the members matters: the bridge is built from the engine, and the savers come
    // last so that they are destroyed first, while their host still exists.
    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    std::vector<std::unique_ptr<AM_View_PresetSaver>> savers;
};

// Two instances with equal modules show both reaches of the clipboard: "Osc1" is copied once and
// pasted into "Osc2" of its own instance and of the other.
TEST(PresetSaverModules, CopyInOneOscillatorPastesIntoItsSiblingAlsoInAnotherInstance) {
    SaverModuleInstance one;
    SaverModuleInstance two;
    AM_View_PresetSaver* first = one.saver("Osc1");
    AM_View_PresetSaver* sibling = one.saver("Osc2");
    AM_View_PresetSaver* filter = one.saver("Filt1");
    AM_View_PresetSaver* elsewhere = two.saver("Osc2");
    // The saver's module name is the long name of the connected parameter, not the id "Osc1" used
    // to find it.
    ASSERT_EQ(first->getModuleName(), "Osc 1");
    EXPECT_EQ(first->getListKind(), AM_View_PresetSaver::kKindModule);

    // 0.75 is exact in binary, so the pasted levels can be compared for equality.
    one.setLevel("Osc1", 0.75f);
    // Set before the copy, since the name travels with the module's values and should appear in
    // the saver pasted into.
    first->setDisplayName("Warm");
    first->copy();
    EXPECT_TRUE(sibling->canPaste());
    EXPECT_TRUE(elsewhere->canPaste()) << "the clipboard is the process's";
    EXPECT_FALSE(filter->canPaste()) << "another kind of module";

    sibling->paste();
    EXPECT_EQ(one.level("Osc2"), 0.75f);
    EXPECT_STREQ(sibling->getDisplayText(), "Warm");
    elsewhere->paste();
    EXPECT_EQ(two.level("Osc2"), 0.75f);
    EXPECT_EQ(two.level("Osc1"), 0.0f) << "only the module pasted into";

    // Called in spite of the refusal above: the paste has to do nothing by itself, which leaves
    // the filter's name empty.
    filter->paste();
    EXPECT_STREQ(filter->getDisplayText(), "");
}

TEST(PresetSaverModules, AnEmptyNameDrawsNoneAndLongNamesAreCutBetweenCharacters) {
    SaverModuleInstance one;
    AM_View_PresetSaver* saver = one.saver("Osc1");
    AM_Colour text(0x000000FFu);
    saver->setColour(&text, 2);
    ASSERT_TRUE(saver->setDisplayName(""));
    // Collects what the saver draws, so the placeholder can be checked while the stored name stays
    // empty.
    PresetViewsTextContext context;
    saver->draw(&context);
    EXPECT_EQ(context.textsOnly(), std::vector<std::string>{"none"});

    // 30 two-byte characters in a name of at most 31 bytes: 15 whole characters stay.
    std::string wide;
    for (int i = 0; i < 30; ++i)
        wide += "\xC3\xA9";
    ASSERT_TRUE(saver->setDisplayName(wide));
    // The text is 60 bytes long. A plain cut at 31 would keep the first byte of the sixteenth
    // character without its second, so the cut falls back to 30.
    EXPECT_EQ(std::string(saver->getDisplayText()), wide.substr(0, 30));
}

} // namespace
