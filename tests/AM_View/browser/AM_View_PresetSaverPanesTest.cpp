// Module savers in a small skin with the module-preset views: a left click points "_PresetFolders" and
// "_ModulePresets" at the saver's module list, names it in "_PresetType" and shows or hides the attached
// pane; without the option, without the views or with the right button the module menu opens instead; the
// selector hands the saver the name of the preset picked; the edit menu attaches a pane that the setup
// lines keep.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/AM_View_PresetSaver.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "support/InfoEditorRig.h"
#include "support/LogCapture.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"

namespace {

// Passed as the modifiers of a press, this bit makes the click a right-button one; a plain left
// click passes 0.
constexpr uint32_t kPanesTestRight = 2;
// Key code handed straight to the selector's keyDown; the pick test expects it to move from the
// row "Bright" to the row "Warm".
constexpr int32_t kPanesTestKeyDown = 31;

// The skin (children placed relative to their parent): the module-preset views inside the pane "ModulePane",
// the label "_PresetType" and one saver for each of the modules "Osc 1" and "Filter 1", bound to their name
// parameters.
constexpr const char* kModuleSaverSkin =
    "CONTROL type='Pane' name='ModulePane' bounds='300 0 500 400' parent='editRootControl'\n"
    "CONTROL type='PresetManager' name='_PresetFolders' bounds='0 0 200 400' parent='ModulePane'\n"
    "CONTROL type='PresetSelector' name='_ModulePresets' bounds='200 0 300 400' parent='ModulePane'\n"
    "CONTROL type='Label' name='_PresetType' bounds='20 60 100 14' parent='editRootControl'\n"
    "CONTROL type='PresetSaver' name='OscSaver' bounds='20 20 40 14' parent='editRootControl'\n"
    "PARAMETER control='OscSaver' port='MPreset' module='Osc1' parameter='Name'\n"
    "CONTROL type='PresetSaver' name='FilterSaver' bounds='20 40 40 14' parent='editRootControl'\n"
    "PARAMETER control='FilterSaver' port='MPreset' module='Filt1' parameter='Name'\n";

// An editor over a test engine with the modules "Osc 1" and "Filter 1" (each with a name parameter of at
// most 32 bytes), in a home of its own whose data folder holds the oscillators' presets "Bright" and
// "Warm"; the skin read, out of edit mode, the pane hidden.
struct ModuleSaverSkin : InfoEditorRig {
    // Builds the skin in a fixed order: the preset files are on disk before the editor opens and
    // starts looking for them, and the modules are engaged before the skin is read, because its
    // PARAMETER lines bind the savers to their name parameters.
    ModuleSaverSkin() {
        namespace fs = std::filesystem;
        // With skip_existing the copy only fills in what the data folder lacks; without it, a file
        // already there would make the copy throw.
        fs::copy(fs::path(WENDELGRAM_SOURCE_DATA_FOLDER) / "Data", data / "Data",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        // These two names come back in the tests as the last entries of the oscillator's module
        // menu and as the selector's first rows, so a preset added here changes both.
        for (const char* preset : {"Bright", "Warm"}) {
            const fs::path file = data / "Modules" / "Osc" / (std::string(preset) + ".h2p");
            fs::create_directories(file.parent_path());
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before any scan can read it.
            std::ofstream(file, std::ios::binary) << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n";
        }
        std::snprintf(engine.description.makerName, ProcessDescription::kNameSize, "ZIVO");
        std::snprintf(engine.description.productName, ProcessDescription::kNameSize, "Wendelgram");
        std::snprintf(engine.description.componentName, ProcessDescription::kNameSize, "Wendelgram");
        std::vector<AM_AudioObject*> modules;
        // Both pairs deduce to two const char pointers although the literals differ in length,
        // which gives the braced list its single element type. The part before the colon is the id
        // the skin lines use; the long name is what the lists are asked for by.
        for (const auto& [object, longName] :
             {std::pair{"Osc1: Osc 1", "Osc 1"}, std::pair{"Filt1: Filter 1", "Filter 1"}}) {
            auto* module = new RecordingModule(&engine, object);
            module->declare(ParamInfo("Name", longName, kParamTypeComplexText, 0, 32, 0));
            modules.push_back(module);
        }
        engine.engageWith(modules);
        open();
        read(kModuleSaverSkin);
        // Out of edit mode a click operates the saver; the edit menu test turns the mode on again
        // for its own saver.
        viewMan->getRootControl()->setEditMode(false, false);
        // The first step of the toggle test counts on the pane being hidden here.
        pane()->setVisible(false, kAllLayers, false);
        // Fatal gtest assertions cannot be used in a constructor, so the result is kept and each
        // test asserts it first.
        ready = tickUntilPresetsReady();
    }
    // The body runs before the members are destroyed, so the editor goes first, then the
    // databases, and the temporary home last, when neither uses its files any more.
    ~ModuleSaverSkin() {
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }

    // The plug-in's list scans its library in the background: the editor goes only after it finished.
    bool tickUntilPresetsReady() {
        // A steady clock keeps the deadline right even if the system time is changed during the
        // wait.
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        for (;;) {
            const ModulePresetList* presets = bridge.getModulePresetList("Presets");
            // No list and a list without a database count as ready too, since there is then no
            // scan to wait for. The test comes before the deadline check, so a scan that ends
            // during the last sleep still succeeds.
            if (presets == nullptr || !presets->hasDatabase() || presets->isDatabaseReady()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            // The test drives the editor's timer itself, then sleeps briefly to leave the scanning
            // thread some time.
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Gives null both when no control has the name and when the control found is of another type,
    // so a null check covers the two.
    template <class Control = AM_ViewControl> Control* find(const char* name) const {
        return dynamic_cast<Control*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    AM_ViewControl* pane() const { return find("ModulePane"); }
    AM_View_PresetManager* folders() const { return find<AM_View_PresetManager>("_PresetFolders"); }
    AM_View_PresetSelector* selector() const { return find<AM_View_PresetSelector>("_ModulePresets"); }
    AM_View_PresetSaver* saver(const char* name) const { return find<AM_View_PresetSaver>(name); }
    // Presses and releases 5 units inside the control's corner, well within a saver of 40 by 14.
    // The point is copied before the press, so the release lands on the same spot even if the
    // press moves the control. Only the press carries the modifiers.
    void click(AM_ViewControl* control, uint32_t modifiers = 0) {
        const AM_Rect& b = control->getBounds();
        const AM_Point at{b.x + 5, b.y + 5};
        press(at, modifiers);
        release(at);
    }
    // Reads the name from the engine instead of the saver, which shows that a pick reached the
    // parameter and not just the display. An unknown parameter gives the empty string.
    std::string nameText(const char* module) {
        const ParamInfo* name = bridge.findParameter(module, "Name");
        return name != nullptr ? static_cast<const char*>(engine.getParameterValueComplex(name->ParamID))
                               : "";
    }

    // Has to stay declared before the data path, which is initialised from it.
    TempHome home;
    std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    bool ready = false;
};

// The steps run on one skin and build on each other, so their order matters: the pane goes shown,
// hidden, shown, stays shown when the other saver is clicked, then hidden. The views follow the
// saver clicked last, even when its click closes the pane.
TEST(PresetSaverPanes, ALeftClickPointsTheViewsAtItsModuleAndTogglesThePaneOfTheSaverTheyServe) {
    ModuleSaverSkin skin;
    ASSERT_TRUE(skin.ready);
    // A second read adds to the controls already there. Both savers get the same pane, which the
    // takeover step needs.
    skin.read("PROPERTY control='OscSaver' name='clientpane' id='1' value='ModulePane'\n"
              "PROPERTY control='FilterSaver' name='clientpane' id='1' value='ModulePane'\n");
    AM_View_PresetSaver* osc = skin.saver("OscSaver");
    AM_View_PresetSaver* filter = skin.saver("FilterSaver");
    ASSERT_NE(osc, nullptr);
    ASSERT_EQ(osc->getClientPane(), skin.pane()) << "read from the setup lines";
    const struct {
        AM_View_PresetSaver* clicked;
        const char* list;
        bool paneShown;
        const char* why;
    } steps[] = {
        {osc, "Osc 1", true, "a hidden pane is shown"},
        {osc, "Osc 1", false, "the views served this saver already: the pane closes"},
        {osc, "Osc 1", true, "and opens again"},
        {filter, "Filter 1", true, "another saver takes the open pane over"},
        {filter, "Filter 1", false, "and closes it with its second click"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        skin.click(step.clicked);
        ModulePresetList* list = skin.bridge.getModulePresetList(step.list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(skin.folders()->getListName(), step.list);
        EXPECT_EQ(skin.folders()->getList(), list) << "connected";
        EXPECT_EQ(skin.selector()->getListName(), step.list);
        EXPECT_EQ(skin.selector()->getList(), list);
        EXPECT_EQ(skin.selector()->getPresetSaver(), step.clicked);
        EXPECT_STREQ(skin.find("_PresetType")->getText(), step.list);
        EXPECT_EQ(skin.pane()->isVisible(false), step.paneShown);
        // An empty menu table tells this path from the one in the next test, where the same click
        // opens the module menu.
        EXPECT_EQ(skin.viewMan->getMenuTable().getItemCount(), 0) << "no menu";
    }
}

TEST(PresetSaverPanes, WithoutTheOptionOrTheViewsOrWithTheRightButtonTheModuleMenuOpens) {
    ModuleSaverSkin skin;
    ASSERT_TRUE(skin.ready);
    AM_View_PresetSaver* osc = skin.saver("OscSaver");
    ASSERT_NE(osc, nullptr);
    skin.read("PROPERTY control='OscSaver' name='clientpane' id='1' value='ModulePane'\n");
    // Remembered before the first click, so that "untouched" is measured against whatever the view
    // starts with.
    const std::string foldersList = skin.folders()->getListName();
    // Each case changes the skin (on) and puts it back (off).
    const struct {
        const char* why;
        uint32_t modifiers;
        // A plain function pointer is enough because the lambdas capture nothing; the skin reaches
        // them as an argument.
        void (*change)(ModuleSaverSkin& skin, bool on);
    } cases[] = {
        {"the option off", 0,
         [](ModuleSaverSkin& skin, bool on) {
             // The flag means that the case applies, not that the option is on, hence "0" for
             // true.
             skin.saver("OscSaver")->setProperty("openBrowserOption", 0, on ? "0" : "1");
         }},
        {"the right button", kPanesTestRight, [](ModuleSaverSkin&, bool) {}},
        {"no folder view", 0,
         [](ModuleSaverSkin& skin, bool on) {
             // The view has to be looked up by the name it bears at that moment: "_PresetFolders"
             // when hiding it from the saver, "Folders" when giving the name back.
             skin.find(on ? "_PresetFolders" : "Folders")->setName(on ? "Folders" : "_PresetFolders");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.change(skin, true);
        skin.click(osc, c.modifiers);
        const std::vector<std::string> titles = skin.menuTitles();
        EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "Paste", "Save Osc 1 Settings",
                                                    "Show in File Manager", "-", "Bright", "Warm"}));
        skin.viewMan->endMenu();
        c.change(skin, false);
        // After the third case this also proves that the rename was undone before the view is used
        // again.
        ASSERT_NE(skin.folders(), nullptr);
        EXPECT_EQ(skin.folders()->getListName(), foldersList) << "the views untouched";
        EXPECT_EQ(skin.selector()->getPresetSaver(), nullptr);
        EXPECT_FALSE(skin.pane()->isVisible(false));
    }
}

// The click on the saver comes first, since it makes the selector serve that saver; picks are then
// followed into the saver's text and the engine's parameter.
TEST(PresetSaverPanes, TheSelectorTellsTheSaverItServesThePresetPickedByClickAndByKey) {
    ModuleSaverSkin skin;
    ASSERT_TRUE(skin.ready);
    AM_View_PresetSaver* osc = skin.saver("OscSaver");
    ASSERT_NE(osc, nullptr);
    skin.read("PROPERTY control='OscSaver' name='clientpane' id='1' value='ModulePane'\n");
    skin.click(osc);
    AM_View_PresetSelector* selector = skin.selector();
    ASSERT_EQ(selector->getPresetSaver(), osc);
    ASSERT_TRUE(skin.pane()->isVisible(true));
    // The selector lays its rows out as it paints.
    skin.viewMan->draw();

    const AM_Rect& b = selector->getBounds();
    // The hit test below confirms that this point lies on row 0 before the click relies on it.
    const AM_Point firstRow{b.x + 40, b.y + 8};
    ASSERT_EQ(selector->hitTest(firstRow), 0);
    skin.press(firstRow);
    skin.release(firstRow);
    EXPECT_STREQ(osc->getDisplayText(), "Bright");
    EXPECT_EQ(skin.nameText("Osc1"), "Bright") << "the module's name parameter";
    // Continues from the row just clicked, so the second preset is picked without the mouse.
    EXPECT_TRUE(selector->keyDown(kPanesTestKeyDown, 0));
    EXPECT_STREQ(osc->getDisplayText(), "Warm");
    EXPECT_EQ(skin.nameText("Osc1"), "Warm");
    EXPECT_EQ(skin.nameText("Filt1"), "") << "only the saver the selector serves";
}

// Follows one pane through the whole round: offered unchecked, chosen, checked in a newly built
// menu, written as a setup line and read back into another saver.
TEST(PresetSaverPanes, TheEditMenuAttachesAPaneThatTheSetupLinesKeep) {
    ModuleSaverSkin skin;
    ASSERT_TRUE(skin.ready);
    AM_View_PresetSaver* osc = skin.saver("OscSaver");
    ASSERT_NE(osc, nullptr);
    osc->setEditMode(true, false);
    // Builds the menu anew at each call, so the second call shows the check mark as it stands
    // after the choice.
    const auto open = [&] {
        osc->buildEditMenu({25, 25}, true);
        return skin.menuTitles();
    };
    const std::vector<std::string> titles = open();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "OscSaver");
    const auto attach = std::find(titles.begin(), titles.end(), "Attach Pane");
    ASSERT_NE(attach, titles.end());
    // Guards the step back to the entry before the heading, which would be out of range at the
    // first title.
    ASSERT_NE(attach, titles.begin());
    EXPECT_EQ(attach[-1], "-") << "a separator after the base's entries";
    EXPECT_NE(std::find(attach + 1, titles.end(), "ModulePane"), titles.end()) << "every pane answers";
    // The search starts after the heading because the menu's first title is the saver's own name,
    // which would be found otherwise.
    EXPECT_EQ(std::find(attach + 1, titles.end(), "OscSaver"), titles.end()) << "only panes";
    EXPECT_EQ(skin.item("ModulePane")->flags & kMenuChecked, 0u);

    LogCapture log;
    ASSERT_TRUE(skin.choose(osc, "ModulePane", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(osc->getClientPane(), skin.pane());
    EXPECT_TRUE(log.contains("adding clientPane to OscSaver"));
    EXPECT_TRUE(log.contains("done adding clientPane to OscSaver"));
    open();
    EXPECT_NE(skin.item("ModulePane")->flags & kMenuChecked, 0u) << "the attached pane is checked";
    skin.viewMan->endMenu();

    // The saver's lines, given to a copy named "OscSaver2", attach the same pane to it.
    const std::string written = skin.write();
    EXPECT_NE(written.find("PROPERTY control='OscSaver' name='clientpane' id='1' value='ModulePane'"),
              std::string::npos)
        << written;
    std::string copy;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        // The quotes are part of the search, so only whole names match; the lines of "FilterSaver"
        // are left out of the copy.
        if (line.find("'OscSaver'") == std::string::npos) continue;
        // The quoted name has 10 characters and its replacement 11, so the search goes on just
        // behind the text inserted.
        for (std::size_t at = 0; (at = line.find("'OscSaver'", at)) != std::string::npos; at += 11)
            line.replace(at, 10, "'OscSaver2'");
        copy += line + "\n";
    }
    skin.read(copy);
    AM_View_PresetSaver* readBack = skin.saver("OscSaver2");
    ASSERT_NE(readBack, nullptr) << copy;
    EXPECT_EQ(readBack->getClientPane(), skin.pane());
}

} // namespace
