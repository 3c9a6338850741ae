// Editing the skin in the editor: saving it, exporting a panel, the default-skin file, the automatic
// parameter editor, cloning, renaming, layers and z-order.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"
#include "support/WrittenText.h"

namespace {

// Drives the skin editor end to end: a SkinEditRig writes this skin to a temporary folder, loads
// it into a view manager over an engine with recording modules, and the tests then act on the
// loaded controls. They reach the editor through saving, cloning, mouse presses and edit-menu
// commands, and check the live control tree, the log or the bytes on disk. Menu commands pass
// through the view manager's one menu table, which has to be built before it is read. Expected
// numbers in the tests follow from the bounds, the sibling order and the single bound port given
// here.
const char* const kSkinEditSkin = R"(COLOUR name='panel' rgba='203040ff'
CONTROL type='Pane' name='Panel' bounds='10 10 400 300' parent='root'
PROPERTY control='Panel' name='colours' id='0' value='panel'
CONTROL type='ScriptKnob' name='Time' bounds='20 20 40 40' parent='Panel'
PROPERTY control='Time' name='colours' id='0' value='panel'
PROPERTY control='Time' name='level' id='0' value='0.50'
PARAMETER control='Time' port='Value' module='Knobs' parameter='Cont'
CONTROL type='ScriptKnob' name='Feedback' bounds='80 20 40 40' parent='Panel'
CONTROL type='ScriptKnob' name='Spread' bounds='140 20 40 40' parent='Panel'
)";

// Advances by one character after a hit, so overlapping matches count too. An empty piece would
// match at each position, so callers pass real text.
int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// A view manager over an engine with the modules "Knobs" and "Echo", each with the continuous parameters
// Cont, Other and Third, and the skin above read from a script in a folder of its own.
struct SkinEditRig {
    // The steps run in a fixed order: modules are declared and engaged before the view manager
    // exists, the bridge is connected to it, and the skin is loaded last, because its PARAMETER
    // line names a module and parameter that have to be there already.
    explicit SkinEditRig(const std::string& skin = kSkinEditSkin, int32_t moduleCount = 2) : bridge(engine) {
        // Modules 0 and 1 have fixed names that the tests look up. Further ones are called M2, M3
        // and so on and serve only to raise the module count.
        for (int32_t m = 0; m < moduleCount; ++m) {
            char name[16];
            std::snprintf(name, sizeof name, "M%d", static_cast<int>(m));
            auto* module = new RecordingModule(&engine, m == 0   ? "Knobs: Knobs"
                                                        : m == 1 ? "Echo: Echo"
                                                                 : name);
            // The declaration order matters: the clone modes step from Cont to Other to Third, and
            // the generated parameter editor lays its knobs out in this order.
            for (const char* parameter : {"Cont", "Other", "Third"})
                module->declare(ParamInfo(parameter, parameter, ParamKind::Continuous, 0, 1, 0), 0x4);
            modules.push_back(module);
        }
        engine.engageWith(modules);
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before loadSetup opens the same file.
        std::ofstream(script, std::ios::binary) << skin;
        viewMan->loadSetup(script, 1, nullptr);
    }
    // The view manager goes first, while the bridge and engine it was built on are still alive.
    ~SkinEditRig() { viewMan.reset(); }

    // Gives null when no object has that name or the object found is not a control. Many callers
    // use the result without a check, so the name has to be in the skin.
    AM_ViewControl* control(const char* name) {
        return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    // Lists the children from first to last, each followed by a space, so an expected string ends
    // in a space as well. The parent has to exist.
    std::string childNames(const char* parent) {
        std::string names;
        for (AM_ViewControl* c = control(parent)->getFirstChildControl(); c != nullptr;
             c = c->getNextSiblingControl())
            names += std::string(c->getName()) + " ";
        return names;
    }
    ParamInfo* parameter(const char* module, const char* name) { return bridge.findParameter(module, name); }

    // Declared ahead of script, whose initializer reads folder.path; members are initialized in
    // the order of their declaration. For the same reason engine stands before bridge.
    TempFolder folder{"skinedit"};
    std::filesystem::path script = folder.path / "Skin.txt";
    TestAudioMan engine;
    RecordingBridge bridge;
    std::vector<AM_AudioObject*> modules;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
};

// A control with three ports, for the Parameters menu.
class ThreePortControl : public AM_ViewControl {
public:
    explicit ThreePortControl(AM_ViewMan* viewMan) : AM_ViewControl(viewMan, {0, 0, 20, 20}) {
        // Static, so the table outlives the constructor and the pointer given to setup stays
        // valid.
        static const AM_ViewControl_PortDescription ports[] = {
            {0, "A", 3, kAnyValueTypes}, {1, "B", 3, kAnyValueTypes}, {2, "C", 3, kAnyValueTypes}};
        setup({.numPorts = 3, .ports = ports});
    }
    const char* getTypeName() const override { return "ThreePorts"; }
};

struct MenuCounts {
    int32_t parameterItems = 0;
    bool selectModule = false;
    bool moduleHeading = false;
};

// Entry 0 is the head of the menu, so items run from 1 up to and including getItemCount(). An
// item's value holds the command code in its low 16 bits and an index above them, hence the mask.
// Submenu entries are left out of the parameter count, but their titles are still looked at.
MenuCounts countMenu(const AM_MenuTable& table) {
    MenuCounts counts;
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        const std::string text = entry->text != nullptr ? entry->text : "";
        if ((entry->flags & kMenuSubMenu) == 0 &&
            (entry->value & 0xFFFF) == AM_ViewControl::kEditConnectParameter)
            ++counts.parameterItems;
        counts.selectModule = counts.selectModule || text == "Select Module";
        counts.moduleHeading = counts.moduleHeading || text == "Module: Knobs";
    }
    return counts;
}

} // namespace

// Brackets the point where the menu changes form: 2 ports x 50 modules = 100 still lists every
// module, while 3 x 40 = 120 shows one module and a menu to select another.
TEST(SkinEditMenu, TooManyPortsTimesModulesListOneModuleWithASelectModuleMenu) {
    // The engine has modules of its own besides those of the rig.
    const int32_t ownModules = SkinEditRig().bridge.getNumModules() - 2;
    {
        // Subtracting the engine's own modules brings the total to exactly 40, however many the
        // engine has.
        SkinEditRig rig(kSkinEditSkin, 40 - ownModules);
        ASSERT_EQ(rig.bridge.getNumModules(), 40);
        auto* control = new ThreePortControl(rig.viewMan.get());
        rig.control("Panel")->addChildControl(control, 0xFFFFFFFFu, true);
        // The chosen module is static state shared by all controls, so it is set just before the
        // menu is built and put back to 0 right after, to keep it out of later menus.
        AM_ViewControl::setMenuModuleIndex(rig.parameter("Knobs", "Cont")->moduleIndex);
        control->buildEditMenu({0, 0}, true);
        AM_ViewControl::setMenuModuleIndex(0);
        const MenuCounts counts = countMenu(rig.viewMan->getMenuTable());
        EXPECT_TRUE(counts.selectModule) << "3 ports x 40 modules = 120";
        EXPECT_TRUE(counts.moduleHeading);
        EXPECT_EQ(counts.parameterItems, 3 * 3) << "each port lists the three parameters of one module";
    }
    {
        SkinEditRig rig(kSkinEditSkin, 50 - ownModules);
        ASSERT_EQ(rig.bridge.getNumModules(), 50);
        rig.control("Time")->buildEditMenu({0, 0}, true);
        const MenuCounts counts = countMenu(rig.viewMan->getMenuTable());
        EXPECT_FALSE(counts.selectModule) << "2 ports x 50 modules = 100";
        // A lower bound, since the engine's own modules may add parameters. The rig's modules
        // alone give three parameters each, for each of Time's two ports.
        EXPECT_GE(counts.parameterItems, 2 * (50 - ownModules) * 3) << "every module's parameters, per port";
    }
}

TEST(SkinSave, ASavedSkinReadsBackToTheSameTextAndSavingTwiceGivesTheSameFile) {
    std::string saved;
    {
        SkinEditRig rig;
        // Moves Time from x 20 to 25, which makes the saved bounds differ from the skin that was
        // loaded; the check for 25.00 below proves that the live state was written.
        rig.control("Time")->moveBy(5, 0, false, false);
        ASSERT_TRUE(rig.viewMan->saveSetup());
        saved = readFileBytes(rig.script);
        ASSERT_TRUE(rig.viewMan->saveSetup());
        EXPECT_EQ(readFileBytes(rig.script), saved) << "a second save writes the same file";
    }
    // rfind with position 0 can match only at the start, so this tests that the file begins with
    // the section banner.
    EXPECT_EQ(saved.rfind("\n\n/********************************************************", 0), 0u);
    EXPECT_EQ(saved.find("Default/Pref Properties"), std::string::npos) << "no DEFAULT lines were read";
    for (const char* section : {"Colours", "Controls", "Properties"})
        EXPECT_EQ(count(saved, section), 1) << section;
    EXPECT_NE(saved.find("name='Time' bounds='25.00 20.00 40.00 40.00' parent='Panel'"), std::string::npos);
    EXPECT_NE(saved.find("PARAMETER control='Time' port='Value' module='Knobs' parameter='Cont'"),
              std::string::npos);

    // A new editor opening the saved skin saves exactly what it read.
    SkinEditRig again(saved);
    ASSERT_TRUE(again.viewMan->saveSetup());
    EXPECT_EQ(readFileBytes(again.script), saved);
}

TEST(SkinSave, SavingDropsTheUndoHistoryAndAFailedSaveLeavesEverythingAsItWas) {
    SkinEditRig rig;
    AM_ViewControl* time = rig.control("Time");
    // The undo entry is opened before the move and closed after it, so the move falls inside the
    // one entry counted below.
    rig.viewMan->beginUndo(new AM_ViewControl_BoundsUndo(time, "move", false));
    time->moveBy(4, 0, false, false);
    rig.viewMan->endUndo();
    ASSERT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 1);
    ASSERT_TRUE(rig.viewMan->saveSetup());
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 0) << "saved changes cannot be undone";

    // The folder went away: nothing is written, the log says so and the history stays.
    rig.viewMan->beginUndo(new AM_ViewControl_BoundsUndo(time, "move", false));
    time->moveBy(4, 0, false, false);
    rig.viewMan->endUndo();
    // With its folder gone the script cannot be written. The save has to fail rather than create
    // the folder again.
    std::filesystem::remove_all(rig.folder.path);
    LogCapture log;
    EXPECT_FALSE(rig.viewMan->saveSetup());
    EXPECT_TRUE(log.contains("Contact us - I'll have our support team assigned to you"));
    EXPECT_FALSE(std::filesystem::exists(rig.folder.path));
    // The first save emptied the history, so the one entry left is the second move, which the
    // failed save kept.
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), 1);
}

TEST(SkinSave, APanelsChildrenAreSavedBelowAPlaceholderAndAPathInTheNameIsRefused) {
    SkinEditRig rig;
    AM_ViewControl* panel = rig.control("Panel");
    ASSERT_TRUE(rig.viewMan->getSkinSaver().saveControls(panel));
    // The export is named by appending the control's name and .txt to the full script name, which
    // is why Skin.txt appears in the middle.
    const std::string text = readFileBytes(rig.folder.path / "Skin.txtPanel.txt");
    // Time, Feedback and Spread each name the placeholder as their parent instead of Panel. The
    // panel itself is not written, and its own name is intact afterwards.
    EXPECT_EQ(count(text, "parent='*placeholder*'"), 3) << text;
    EXPECT_EQ(text.find("name='Panel'"), std::string::npos);
    EXPECT_STREQ(panel->getName(), "Panel");

    ASSERT_TRUE(rig.viewMan->getSkinSaver().saveControls(rig.control("Time")));
    EXPECT_EQ(readFileBytes(rig.folder.path / "Skin.txtTime.txt"), "") << "no children, no content";

    for (const char* name : {"../../Escape", "a/b", "back\\slash"}) {
        // The control's name becomes part of a file name, so forward and backward slashes are both
        // refused, with a log line.
        panel->setName(name);
        LogCapture log;
        EXPECT_FALSE(rig.viewMan->getSkinSaver().saveControls(panel)) << name;
        EXPECT_TRUE(log.contains("path separator")) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(rig.folder.path.parent_path() / "Escape.txt"));
}

TEST(SkinSave, TheDefaultSkinFileNamesTheMainScript) {
    SkinEditRig rig;
    const std::filesystem::path defaultFile =
        rig.folder.path / (rig.viewMan->getProductName() + "default.txt");
    // Without a scripts path there is no folder for the default file, so the call has to fail and
    // log before any path is set again.
    rig.viewMan->clearPath(AM_ViewMan::kPathScripts);
    LogCapture log;
    EXPECT_FALSE(rig.viewMan->getSkinSaver().makeDefaultSkin());
    EXPECT_TRUE(log.contains("Not a valid script path, can't make default"));

    rig.viewMan->setPath(AM_ViewMan::kPathScripts, rig.folder.path);
    rig.viewMan->setPath(AM_ViewMan::kPathMainScript, rig.script);
    // Old content is put there first, so the exact comparison below also shows that the file is
    // replaced and not appended to.
    std::ofstream(defaultFile) << "INCLUDE filename='Old.txt'\n";
    ASSERT_TRUE(rig.viewMan->getSkinSaver().makeDefaultSkin());
    // The include holds only the file name, without the folder in which both files lie.
    EXPECT_EQ(readFileBytes(defaultFile), "INCLUDE filename='Skin.txt'\n");
}

TEST(SkinParameterGui, ThreeContinuousParametersBecomeAKnobWithLabelAndTwoClonesInARow) {
    SkinEditRig rig;
    auto* pane = rig.viewMan->createControl("Pane", nullptr);
    ASSERT_NE(pane, nullptr);
    pane->setSize(400, 200);
    pane->setName("Editor");
    rig.viewMan->getMainPane()->addChildControl(pane, 0xFFFFFFFFu, true);
    rig.viewMan->createParameterGui(pane, rig.parameter("Knobs", "Cont")->moduleIndex);

    const char* names[] = {"Cont", "Other", "Third"};
    AM_ViewControl* previous = nullptr;
    int32_t i = 0;
    for (AM_ViewControl* c = pane->getFirstChildControl(); c != nullptr;
         c = c->getNextSiblingControl(), ++i) {
        // Stops before names[i] is read past its end if more than three children were made.
        ASSERT_LT(i, 3);
        EXPECT_STREQ(c->getTypeName(), "Knob");
        // Knobs are 48 wide with a gap of 12, so the step is 60 and the three stand at x 12, 72
        // and 132.
        EXPECT_FLOAT_EQ(c->getRelativeX(), 12.0f + 60.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(c->getRelativeY(), 12.0f);
        EXPECT_FLOAT_EQ(c->getBounds().width, 48.0f);
        EXPECT_FLOAT_EQ(c->getBounds().height, 48.0f);
        ASSERT_NE(c->getPortRecord(0)->parameter, nullptr);
        EXPECT_STREQ(c->getPortRecord(0)->parameter->shortName, names[i]);
        // The knobs form a chain: the first has no prototype, the second was cloned from the first
        // and the third from the second.
        EXPECT_EQ(c->getPrototype(), previous);
        EXPECT_TRUE(c->isEditMode());
        previous = c;
    }
    // Exactly three direct children: the name label hangs below the first knob and is not a
    // sibling in the row.
    EXPECT_EQ(i, 3);
    AM_ViewControl* label = pane->getFirstChildControl()->getFirstChildControl();
    ASSERT_NE(label, nullptr) << "the first knob has its name label";
    EXPECT_STREQ(label->getTypeName(), "Label");
}

TEST(SkinClone, TheCloneModeChoosesTheParameterOfTheCopy) {
    const struct {
        int32_t mode;
        const char* module;
        const char* parameter;
    } rows[] = {
        {0, nullptr, nullptr}, // an empty instance
        {1, "Knobs", "Other"}, // one parameter on
        {2, "Knobs", "Third"}, // two parameters on
        {100, "Echo", "Cont"}, // the same short name in the next module
    };
    // Each mode gets a fresh rig, so a copy made under one mode cannot affect the names,
    // parameters or clone mode of the next.
    for (const auto& row : rows) {
        SkinEditRig rig;
        rig.viewMan->setCloneMode(row.mode);
        AM_ViewControl* time = rig.control("Time");
        // The last two arguments are an offset from the original: Time at 20, 20 gives a copy at
        // 30, 70.
        AM_ViewControl* copy = time->clone(false, nullptr, 10, 50);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getParentControl(), rig.control("Panel"));
        EXPECT_FLOAT_EQ(copy->getRelativeX(), 30.0f);
        EXPECT_FLOAT_EQ(copy->getRelativeY(), 70.0f);
        EXPECT_EQ(copy->getPrototype(), time);
        EXPECT_EQ(copy->getColour(0), time->getColour(0));
        EXPECT_EQ(dynamic_cast<ScriptControl*>(copy)->level, 0.5f) << "properties are copied";
        // Mode 0 expects null, a copy whose port is bound to nothing. The other modes compare
        // pointers, so the copy has to refer to the very parameter object the bridge finds.
        ParamInfo* expected = row.module != nullptr ? rig.parameter(row.module, row.parameter) : nullptr;
        EXPECT_EQ(copy->getPortRecord(0)->parameter, expected) << row.mode;
    }
}

TEST(SkinClone, ACtrlClickCopiesTheSelectionAndTheCopiesBecomeTheSelection) {
    SkinEditRig rig;
    AM_ViewControl* time = rig.control("Time");
    // Clears the selection first, since the next call with true adds to whatever is already
    // selected.
    rig.viewMan->selectControl(nullptr, false);
    rig.viewMan->selectControl(time, true);
    const AM_Rect before = time->getBounds();
    AM_Point down{before.x + 5, before.y + 5};
    rig.viewMan->handleMouseDown(down, AM_ViewMan::kModifierCtrl);
    // The copy is made on the press, not on the release, and becomes the tracked control, so a
    // drag from here would move the copy and leave the original in place.
    AM_ViewControl* copy = rig.viewMan->getTrackedControl();
    ASSERT_NE(copy, time);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPrototype(), time);
    EXPECT_EQ(rig.viewMan->getSelectionRoot(), copy);
    EXPECT_FALSE(time->isSelected());
    AM_Point up = down;
    rig.viewMan->handleMouseUp(up);
    EXPECT_EQ(time->getBounds().x, before.x) << "the original stays";

    // A selection of two is copied whole, and the copies are the new selection.
    AM_ViewControl* feedback = rig.control("Feedback");
    rig.viewMan->selectControl(nullptr, false);
    rig.viewMan->selectControl(time, true);
    rig.viewMan->selectControl(feedback, true);
    // On Feedback: the first copy lies over Time.
    AM_Point onFeedback{feedback->getBounds().x + 5, feedback->getBounds().y + 5};
    rig.viewMan->handleMouseDown(onFeedback, AM_ViewMan::kModifierCtrl);
    rig.viewMan->handleMouseUp(onFeedback);
    int32_t copies = 0;
    // Follows the selection's own chain, not the sibling list. Each entry has to be a copy of one
    // of the two originals, and the count of two shows that none is missing or left over.
    for (AM_ViewControl* c = rig.viewMan->getSelectionRoot(); c != nullptr; c = c->getNextSelected()) {
        EXPECT_TRUE(c->getPrototype() == time || c->getPrototype() == feedback) << c->getName();
        ++copies;
    }
    EXPECT_EQ(copies, 2);
    EXPECT_FALSE(time->isSelected());
    EXPECT_FALSE(feedback->isSelected());
}

TEST(SkinEdit, TheOnlyLayerOfAMaskStays) {
    const struct {
        uint32_t mask;
        int32_t index;
        uint32_t expected;
    } rows[] = {{0x4, 2, 0x4}, {0x4, 3, 0xC}, {0xC, 2, 0x8}, {0x4, 32, 0xFFFFFFFFu}, {0x4, 40, 0x4}};
    SkinEditRig rig;
    AM_ViewControl* time = rig.control("Time");
    // The index toggles a bit unless that would leave the mask empty: 0x4 with index 2 stays 0x4,
    // index 3 gives 0xC, and 0xC with index 2 gives 0x8. Index 32 sets all layers, and 40 changes
    // nothing.
    for (const auto& row : rows) {
        time->setLayerMask(row.mask);
        AM_MenuEntry entry;
        // Packs the index above the 16-bit command code, the same layout the menu itself uses.
        entry.value = (row.index << 16) + AM_ViewControl::kEditLayerMask;
        EXPECT_TRUE(time->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &entry));
        EXPECT_EQ(time->getLayerMask(), row.expected) << row.mask << " " << row.index;
    }
}

TEST(SkinEdit, SendToBackAndBringToFrontReorderTheSiblings) {
    SkinEditRig rig;
    AM_MenuEntry back;
    // Index 1 sends to the back and index 0, as in the entry below, brings to the front.
    back.value = (1 << 16) + AM_ViewControl::kEditZOrder;
    AM_MenuEntry front;
    front.value = AM_ViewControl::kEditZOrder;
    EXPECT_TRUE(rig.control("Spread")->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &back));
    // The back is the start of the child list, so Spread moves from third place to first, and the
    // others keep their order.
    EXPECT_EQ(rig.childNames("Panel"), "Spread Time Feedback ");
    EXPECT_TRUE(rig.control("Spread")->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &front));
    EXPECT_EQ(rig.childNames("Panel"), "Time Feedback Spread ");
}

TEST(SkinEdit, ARenameKeepsTheOldNameWhenTheNewOneIsTooShortOrTaken) {
    const struct {
        const char* typed;
        const char* expected;
        const char* logged;
    } rows[] = {
        {"ab", "Time", nullptr},
        {"Feedback", "Time", "A Control called Feedback already exists!"},
        {"Time", "Time", nullptr},
        {"Delay", "Delay", nullptr},
        // 30 letters and a two-byte character: the character does not fit whole and goes.
        {"abcdefghijklmnopqrstuvwxyzabcd\xc3\xa9", "abcdefghijklmnopqrstuvwxyzabcd", nullptr},
    };
    // A control's own name does not count as taken, so typing Time again logs nothing. A name that
    // is too short is also dropped silently; only a name held by another control is logged.
    for (const auto& row : rows) {
        SkinEditRig rig;
        AM_ViewControl* time = rig.control("Time");
        AM_MenuEntry rename;
        rename.value = AM_ViewControl::kEditRename;
        // The command only starts the rename. The new name arrives later, in the message that the
        // text input closed, and is applied there.
        EXPECT_TRUE(time->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &rename));
        LogCapture log;
        time->receiveMessage(nullptr, kMessageTextInputClosed, 0, const_cast<char*>(row.typed));
        EXPECT_STREQ(time->getName(), row.expected) << row.typed;
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.contains(row.logged)) << row.typed;
        }
        // The rename ended: a second message changes nothing.
        time->receiveMessage(nullptr, kMessageTextInputClosed, 0, const_cast<char*>("Another"));
        EXPECT_STREQ(time->getName(), row.expected);
    }
}

TEST(SkinEdit, NamesAreCutAtACharactersStart) {
    const struct {
        std::string text;
        std::string expected;
    } rows[] = {
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(40, 'a'), std::string(31, 'a')},
        {std::string(30, 'a') + "\xc3\xa9", std::string(30, 'a')},
        {std::string(29, 'a') + "\xc3\xa9", std::string(29, 'a') + "\xc3\xa9"},
        {std::string(29, 'a') + "\xe2\x82\xac", std::string(29, 'a')},
        {std::string(28, 'a') + "\xf0\x9f\x8e\xb5", std::string(28, 'a')},
        {std::string(27, 'a') + "\xf0\x9f\x8e\xb5", std::string(27, 'a') + "\xf0\x9f\x8e\xb5"},
    };
    // A name holds at most 31 bytes and no partial UTF-8 character. With 29 letters, a two-byte
    // character makes 31 and stays, while a three-byte one would make 32 and goes whole, leaving
    // 29.
    for (const auto& row : rows)
        EXPECT_EQ(AM_GuiObject::fitName(row.text.c_str()).text, row.expected) << row.text;
}

TEST(SkinClone, TheArrayCommandRepeatsTheStepFromThePrototypeUntilTheCountStands) {
    SkinEditRig rig;
    AM_ViewControl* time = rig.control("Time");
    // This first copy supplies the step: it stands 50 to the right of its prototype, so the array
    // goes on by 50 each time.
    AM_ViewControl* copy = time->clone(false, nullptr, 50, 0);
    ASSERT_NE(copy, nullptr);
    rig.viewMan->selectControl(nullptr, false);
    rig.viewMan->selectControl(copy, true);
    // The count covers the whole row, original included. Time and the first copy already stand, so
    // only three more are added, at 120, 170 and 220.
    rig.viewMan->getMainPane()->setCloneArrayCount(5);
    LogCapture log;
    rig.viewMan->runCommand(0x78617272u /* 'xarr' */, nullptr);
    EXPECT_TRUE(log.contains("doing 5 clones now..."));
    std::vector<float> row;
    for (AM_ViewControl* c = rig.control("Panel")->getFirstChildControl(); c != nullptr;
         c = c->getNextSiblingControl())
        if (c == time || c->getPrototype() != nullptr) row.push_back(c->getRelativeX());
    EXPECT_EQ(row, (std::vector<float>{20, 70, 120, 170, 220}));
    EXPECT_EQ(rig.viewMan->getSelectionRoot()->getRelativeX(), 220) << "the last copy is selected";
}

namespace {

// Builds `control`'s edit menu at `point` and chooses the first item titled `text` with command code
// `code`; false when there is none.
bool chooseEditItem(SkinEditRig& rig, AM_ViewControl* control, AM_Point point, const std::string& text,
                    int32_t code, bool* handled = nullptr) {
    control->buildEditMenu(point, true);
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        if (entry->text == nullptr || text != entry->text || (entry->value & 0xFFFF) != code) continue;
        // The command runs on a copy, so the entry stays intact even if the command changes the
        // menu table it came from.
        const AM_MenuEntry chosen = *entry;
        // An item names its own target, which need not be the control whose menu was built.
        auto* target = static_cast<AM_ViewControl*>(chosen.target);
        const bool result = target->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 1, &chosen);
        // Whether the target handled the command is reported here; the return value says only that
        // a matching item was found and run.
        if (handled != nullptr) *handled = result;
        return true;
    }
    return false;
}

} // namespace

TEST(SkinEditMenu, AListenerPortIsBoundToAProviderWhoseNameStartsWithAnUnderscore) {
    SkinEditRig rig;
    AM_ViewControl* feedback = rig.control("Feedback");
    EXPECT_FALSE(chooseEditItem(rig, feedback, {0, 0}, "Value", AM_ViewControl::kEditBindListener))
        << "no provider offers its ports";
    AM_ViewControl* time = rig.control("Time");
    // Only the leading underscore makes Time offer its ports as a provider; the same menu search
    // failed before the rename.
    time->setName("_Time");
    ASSERT_TRUE(chooseEditItem(rig, feedback, {0, 0}, "Value", AM_ViewControl::kEditBindListener));
    // Listener slot 0 of Feedback now points at Time's own port record.
    EXPECT_EQ(feedback->getListener(0), time->getPortRecord(0));
}

TEST(SkinEditMenu, AContainerCreatesAControlAtTheMenuPointAndSelectsItsChildren) {
    SkinEditRig rig;
    AM_ViewControl* panel = rig.control("Panel");
    ASSERT_TRUE(chooseEditItem(rig, panel, {150, 120}, "ScriptKnob", AM_ViewControl::kEditCreateControl));
    AM_ViewControl* made = panel->getFirstChildControl();
    // The new control is added at the end of the child list, so the last sibling is the one just
    // made.
    while (made->getNextSiblingControl() != nullptr)
        made = made->getNextSiblingControl();
    EXPECT_FLOAT_EQ(made->getBounds().x, 150);
    EXPECT_FLOAT_EQ(made->getBounds().y, 120);
    EXPECT_TRUE(made->isEditMode());

    rig.viewMan->selectControl(nullptr, false);
    ASSERT_TRUE(chooseEditItem(rig, panel, {0, 0}, "Select Children", AM_ViewControl::kEditSelectChildren));
    int32_t selected = 0;
    for (AM_ViewControl* c = panel->getFirstChildControl(); c != nullptr; c = c->getNextSiblingControl())
        selected += c->isSelected() ? 1 : 0;
    // The three controls from the skin and the one created above.
    EXPECT_EQ(selected, 4);
}

TEST(SkinEditMenu, ASecondaryClickInEditModeOpensTheControlsEditMenu) {
    SkinEditRig rig;
    AM_ViewControl* time = rig.control("Time");
    AM_Point point{time->getBounds().x + 5, time->getBounds().y + 5};
    rig.viewMan->handleMouseDown(point, AM_ViewMan::kModifierSecondary);
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    // Entry 0 carries the tag that marks the table as an edit menu; the control's name follows as
    // the first item.
    EXPECT_EQ(table.getEntry(0)->value, AM_ViewControl::kEditMenuTag);
    ASSERT_GT(table.getItemCount(), 0);
    EXPECT_STREQ(table.getEntry(1)->text, "Time");
    EXPECT_NE(table.findCommand(AM_ViewControl::kEditRename), nullptr);
}

TEST(SkinEditMenu, APanesEditMenuAddsItsOwnItemsAndTheyReachTheSkinWriter) {
    SkinEditRig rig;
    auto* panel = dynamic_cast<AM_View_Pane*>(rig.control("Panel"));
    ASSERT_NE(panel, nullptr);
    // Finds an item by its title alone, whatever its command code, and returns the command's own
    // result, so false means either not found or not handled.
    const auto choose = [&](const std::string& text) {
        panel->buildEditMenu({0, 0}, true);
        const AM_MenuTable& table = rig.viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            if (entry->text == nullptr || text != entry->text) continue;
            const AM_MenuEntry chosen = *entry;
            return static_cast<AM_ViewControl*>(chosen.target)
                ->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 1, &chosen);
        }
        return false;
    };
    panel->buildEditMenu({0, 0}, true);
    EXPECT_NE(rig.viewMan->getMenuTable().findCommand(AM_ViewControl::kEditRename), nullptr)
        << "the control's own items stay";

    ASSERT_TRUE(choose("movable"));
    EXPECT_TRUE(panel->isMovable());
    ASSERT_TRUE(choose("Rename Control")) << "the control's items still reach the control";
    ASSERT_TRUE(choose("save to file"));
    // The pane's item leads to the same export as saveControls: three children below the
    // placeholder.
    EXPECT_EQ(count(readFileBytes(rig.folder.path / "Skin.txtPanel.txt"), "parent='*placeholder*'"), 3);
}

TEST(SkinSave, ARepointedPortWritesItsFirstParameterAndDefaultsWriteNoLine) {
    SkinEditRig rig;
    auto* time = dynamic_cast<ScriptControl*>(rig.control("Time"));
    ASSERT_NE(time, nullptr);
    const int32_t first = rig.parameter("Knobs", "Cont")->ParamID;
    // The distance between the two parameter ids. Added to the id of Cont in Knobs it gives the id
    // of Cont in Echo, which is how the message moves the port to the other module.
    int32_t offset = rig.parameter("Echo", "Cont")->ParamID - first;
    time->receiveMessage(nullptr, kMessageModuleBaseMoved, first, &offset);
    ASSERT_EQ(time->getPortRecord(0)->parameter, rig.parameter("Echo", "Cont")) << "re-pointed";
    time->level = 0;
    time->caption[0] = '\0';

    // The port now plays Echo's parameter, yet the line still has to name Knobs, the one the skin
    // bound first, so that a temporary move does not end up in the saved skin.
    const std::string text = linesOf(*time, true);
    EXPECT_NE(text.find("PARAMETER control='Time' port='Value' module='Knobs' parameter='Cont'"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("name='level'"), std::string::npos) << "a float at its default writes nothing";
    EXPECT_NE(text.find("PROPERTY control='Time' name='caption' id='0' value=''"), std::string::npos)
        << "a text is always written";
}
