// The view manager's preferences (shared by every editor of the product), its InterCom commands and object
// messages, graphics gamma and MIDI learn.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "support/LogCapture.h"
#include "support/PreferencesRig.h"

namespace {

// A control that uses the mouse-wheel preference of the section "All" and its own "Shade", listens to
// both, and counts the re-reads of message 74.
class PreferenceControl : public AM_ViewControl {
public:
    // Two ports are declared because the menu tests connect a parameter to port 0 and, in one
    // case, a second one to port 1; only then does the menu grow sub menus.
    PreferenceControl(AM_ViewMan* viewMan, const AM_Rect& bounds) : AM_ViewControl(viewMan, bounds) {
        setup({.numPorts = 2, .ports = kTwoPorts});
    }
    // The same text is the section of the Shade preference below, so it turns up again in the
    // stored line 'PrefKnob:Shade:light' that the first test looks for.
    const char* getTypeName() const override { return "PrefKnob"; }
    // Both infos are function statics because the list keeps bare pointers to them, which must
    // stay valid after the call. The order, raster before shade, is also the order in which
    // message 74 reads them back.
    void collectPreferences(std::vector<const PreferenceGUIInfo*>& list) override {
        static const AM_Name32 shades[] = {"light", "dark"};
        static const PreferenceGUIInfo raster("All", "MouseWheel Raster", "YES", 0, kPreferenceScopeAll,
                                              nullptr, 0, true);
        // The value names and the count 2 must agree with the shades array above; "light" is the
        // default that is reported as long as nothing else is stored.
        static const PreferenceGUIInfo shade("PrefKnob", "Shade", "light", 0, kPreferenceScopeType, shades, 2,
                                             true);
        list.push_back(&raster);
        list.push_back(&shade);
    }
    // Answers true for every key, so nothing is filtered out and the heard list shows exactly what
    // the preferences sent.
    bool isListeningTo(const char*) override { return true; }
    // Keeps the notifications in order of arrival, duplicates included, as "key=value". The
    // section is not part of the text.
    void notifyPreferenceChanged(const char* key, const char* value) override {
        heard.push_back(std::string(key) + "=" + value);
    }
    // Counted apart from the notifications, so a test can tell one call per pass from one call per
    // preference.
    void preferencesApplied() override { ++applied; }

    std::vector<std::string> heard;
    int32_t applied = 0;
};

// Adds the control to the tree first and then registers from the root, so that the walk over the
// children finds it. The returned pointer is borrowed: it must not be used once the rig is gone.
PreferenceControl* addPreferenceControl(EditorRig& rig) {
    auto* control = new PreferenceControl(rig.viewMan.get(), {10, 10, 40, 40});
    rig.viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    std::vector<const PreferenceGUIInfo*> seen;
    rig.viewMan->getRootControl()->registerPreferences(false, seen);
    return control;
}

// Flattens a menu into one string per entry so that whole menus can be compared at once: "-" is a
// separator, ">Title" opens a sub menu and "<" closes it. An item shows its command split into the
// upper and lower 16 bits, so command 65562 (1 * 65536 + 26) titled Resonance becomes "Resonance
// 1:26".
std::vector<std::string> titles(const AM_ControlMenu& menu) {
    std::vector<std::string> lines;
    for (const AM_ControlMenuEntry& entry : menu) {
        switch (entry.kind) {
        case AM_ControlMenuEntry::Kind::Separator:
            lines.emplace_back("-");
            break;
        case AM_ControlMenuEntry::Kind::BeginSubMenu:
            lines.push_back(">" + entry.title);
            break;
        case AM_ControlMenuEntry::Kind::EndSubMenu:
            lines.emplace_back("<");
            break;
        case AM_ControlMenuEntry::Kind::Item:
            char command[32];
            // In the learn sub menus the upper half is the index of the port. A 32-bit command
            // needs at most 14 bytes here, including the terminator, so the buffer of 32 cannot
            // cut it.
            std::snprintf(command, sizeof command, " %d:%d", entry.command >> 16, entry.command & 0xFFFF);
            lines.push_back(entry.title + command);
            break;
        }
    }
    return lines;
}

} // namespace

TEST(ViewManPreferences, APreferenceChangedInOneEditorReachesTheSecondEditorOfTheProduct) {
    PreferencesSupport support;
    EditorRig first(support.identity);
    EditorRig second(support.identity);
    // The same identity gives both editors one and the same preferences object, not two equal
    // copies; all that follows rests on this.
    EXPECT_EQ(first.viewMan->getPreferencesView(), second.viewMan->getPreferencesView());
    PreferenceControl* heard = addPreferenceControl(second);

    first.viewMan->getPreferenceStorage()->setPreference("All", "MouseWheel Raster", "NO", 0,
                                                         kPreferenceEditor, true);
    // Exactly one entry: the registration in addPreferenceControl did not itself notify the
    // control, and the change arrives once.
    EXPECT_EQ(heard->heard, std::vector<std::string>{"MouseWheel Raster=NO"});
    EXPECT_STREQ(second.viewMan->getPreferenceStorage()->getPreference("All", "MouseWheel Raster", 0), "NO");
    // The file already holds the change, though nobody has called storePreferencesFile yet.
    // Section, name and value are joined with colons.
    EXPECT_NE(support.preferencesFile().find(
                  "V_PROPERTY name='Preference' id='0' value='All:MouseWheel Raster:NO'"),
              std::string::npos);

    // With the old file gone, the line looked for next can only come from the new write. Shade was
    // never set by the test, so finding it also shows that registered defaults are written.
    std::filesystem::remove(support.folder.path / "com.zivo.Wendelgram.Preferences.txt");
    EXPECT_TRUE(second.viewMan->storePreferencesFile());
    EXPECT_NE(support.preferencesFile().find("value='PrefKnob:Shade:light'"), std::string::npos);
    EXPECT_FALSE(AM_ViewMan(nullptr).storePreferencesFile()) << "an editor without preferences";

    // Message 74 reads every preference of the control again.
    heard->receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    // The first entry is the earlier change. The re-read then adds both preferences, the raster
    // although its value has not changed and Shade with its default.
    EXPECT_EQ(heard->heard,
              (std::vector<std::string>{"MouseWheel Raster=NO", "MouseWheel Raster=NO", "Shade=light"}));
    // One call for the whole re-read, although it delivered two values.
    EXPECT_EQ(heard->applied, 1);
}

TEST(ViewManPreferences, AccessorsWithADefaultStoreItInTheSharedPreferencesWhenNothingReadableIsThere) {
    PreferencesSupport support;
    EditorRig first(support.identity);
    EditorRig second(support.identity);
    struct Case {
        const char* stored; // null: nothing stored
        int32_t expectedInt;
        float expectedFloat;
        const char* storedAfter;
    };
    // The case without a stored value has to come first, because all cases share one store and the
    // later ones leave their text there. "12" is readable and wins over both defaults. "abc" is
    // not a number, so the defaults 5 and 0.5 are returned, but the stored text stays "abc" and is
    // not overwritten.
    const Case cases[] = {{nullptr, 5, 0.5f, "5"}, {"12", 12, 12.0f, "12"}, {"abc", 5, 0.5f, "abc"}};
    for (const Case& c : cases) {
        for (const char* key : {"Int", "Float"})
            if (c.stored != nullptr)
                first.viewMan->addPreferenceGUIInfo("Test", key, c.stored, 0, kPreferenceEditor, false);
        const std::string label = c.stored != nullptr ? c.stored : "nothing";
        EXPECT_EQ(first.viewMan->getPreferenceInt("Test", "Int", 5, 0), c.expectedInt) << label;
        EXPECT_FLOAT_EQ(first.viewMan->getPreferenceFloat("Test", "Float", 0.5f, 0), c.expectedFloat)
            << label;
        // The other editor of the product reads the same store.
        EXPECT_STREQ(second.viewMan->getPreferenceString("Test", "Int", 0), c.storedAfter) << label;
    }
    // The first call finds nothing and stores its default "tape"; the later call with "other"
    // therefore gets "tape" back.
    EXPECT_STREQ(first.viewMan->getPreferenceString("Test", "Text", "tape", 0), "tape");
    EXPECT_STREQ(second.viewMan->getPreferenceString("Test", "Text", 0), "tape");
    EXPECT_STREQ(first.viewMan->getPreferenceString("Test", "Text", "other", 0), "tape") << "stored wins";
    EXPECT_STREQ(AM_ViewMan(nullptr).getPreferenceString("Test", "Text", "alone", 0), "alone")
        << "an editor without preferences answers the default";
}

TEST(ViewManPreferences, ListenersOfEveryScopeGoWithTheirControlAndTheirEditor) {
    PreferencesSupport support;
    EditorRig first(support.identity);
    AM_PreferencesView* shared = first.viewMan->getPreferencesView();
    {
        // The inner block closes this editor while the first one keeps the product's preferences
        // in use, so the entries can still be inspected afterwards.
        EditorRig second(support.identity);
        // Brings in the view manager's own preferences, so that the check after the block covers
        // its listeners as well as those of the controls.
        second.viewMan->setPreferenceUIInfo();
        PreferenceControl* control = addPreferenceControl(second);
        // This entry pointer is kept while listeners come and go; only its listener list is
        // expected to change.
        const AM_PreferenceEntry* raster = shared->getSetupPreferences("All", "MouseWheel Raster", 0);
        ASSERT_EQ(raster->listeners.size(), 1u);

        // Unregistering removes the "All" listener too.
        control->unregisterPreferences(false);
        EXPECT_TRUE(raster->listeners.empty());
        std::vector<const PreferenceGUIInfo*> seen;
        control->registerPreferences(false, seen);
        // Registering again after the removal gives one listener, not two. It also gives the
        // deletion below something to remove.
        EXPECT_EQ(raster->listeners.size(), 1u);
        // Destroyed without unregistering: it leaves no listener behind either.
        delete control;
        EXPECT_TRUE(raster->listeners.empty());
        // This second control is left for the closing editor to destroy, which is a different path
        // from the explicit delete above.
        addPreferenceControl(second);
        EXPECT_EQ(raster->listeners.size(), 1u);
    }
    // The closed editor's controls and view manager listen no more; the change reaches nobody freed.
    for (const auto& entry : shared->getSetupList())
        EXPECT_TRUE(entry->listeners.empty()) << entry->subName;
    // Changes one preference a control listened to and then one of the view manager's own. A
    // listener left behind by the closed editor would be called here through a dangling pointer.
    first.viewMan->getPreferenceStorage()->setPreference("All", "MouseWheel Raster", "NO", 0,
                                                         kPreferenceEditor, false);
    first.viewMan->getPreferenceStorage()->setPreference("AllViews", "Graphics Gamma", "dark", 0,
                                                         kPreferenceEditor, false);
}

TEST(ViewManPreferences, TheMidiLearnMenuFollowsTheParametersFlagsAndTheLearnPane) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    rig.viewMan->setPreferenceUIInfo();
    auto* control = new PreferenceControl(rig.viewMan.get(), {0, 0, 20, 20});
    rig.viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    ParamInfo* cutoff = rig.parameter("Cont");
    ParamInfo* resonance = rig.parameter("Other");
    // The original flags are kept so that each case starts from them; otherwise the flag of one
    // case would leak into the next.
    const uint32_t cutoffFlags = cutoff->flags.load();
    // Item numbers are 26 learn, 27 unlearn, 28 lock and 29 wheel raster. A parameter that is not
    // learnable keeps only the lock item, and one that is not in the preset gets no menu at all. A
    // locked one changes just the title of the first item. A second parameter turns learn and
    // unlearn into sub menus with one item per port, while the lock item stays single and belongs
    // to port 0.
    const struct {
        uint32_t extraFlags;
        bool second;
        std::vector<std::string> menu;
    } cases[] = {
        {0,
         false,
         {"Lock 0:28", "-", "MidiLearn 0:26", "MidiUnLearn 0:27", "-", "MouseWheel is rastered 1:29"}},
        {kParamFlagNotLearnable, false, {"Lock 0:28"}},
        {kParamFlagNotInPreset, false, {}},
        {kParamFlagLocked,
         false,
         {"Locked 0:28", "-", "MidiLearn 0:26", "MidiUnLearn 0:27", "-", "MouseWheel is rastered 1:29"}},
        {0,
         true,
         {"Lock 0:28", "-", ">MidiLearn", "Cutoff 0:26", "Resonance 1:26", "<", ">MidiUnLearn", "Cutoff 0:27",
          "Resonance 1:27", "<", "-", "MouseWheel is rastered 1:29"}},
    };
    for (const auto& c : cases) {
        cutoff->flags = cutoffFlags | c.extraFlags;
        control->connectParameterPort(0, cutoff);
        // A null parameter empties port 1 again. The last case leaves the second parameter
        // connected, which is why the port is cleared once more after the loop.
        control->connectParameterPort(1, c.second ? resonance : nullptr);
        AM_ControlMenu menu;
        control->buildMidiLearnMenu(menu);
        EXPECT_EQ(titles(menu), c.menu) << std::hex << c.extraFlags;
    }
    cutoff->flags = cutoffFlags;
    control->connectParameterPort(1, nullptr);
    AM_ControlMenu menu;
    control->buildMidiLearnMenu(menu);
    // The wheel item is the last entry. The test stored no value for it, so the check mark comes
    // from the registered default.
    EXPECT_EQ(menu.back().flags, kMenuItemCheckable | kMenuItemChecked) << "the wheel raster is YES";
    // Index 2 is the learn item, after the lock item and a separator; it carries the parameter it
    // would learn.
    EXPECT_EQ(menu[2].parameter, cutoff);

    // Once the skin has a control with this name, the menu drops the learn, unlearn and wheel
    // items and keeps only the lock.
    rig.read("CONTROL type='Pane' name='MidiLearnPane' bounds='0 0 10 10' parent='editRootControl'\n");
    menu.clear();
    control->buildMidiLearnMenu(menu);
    EXPECT_EQ(titles(menu), std::vector<std::string>{"Lock 0:28"});
}

TEST(ViewManPreferences, TheMidiLearnCommandsLearnLockAndToggleTheWheelRaster) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    rig.viewMan->setPreferenceUIInfo();
    auto* control = new PreferenceControl(rig.viewMan.get(), {0, 0, 20, 20});
    rig.viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    ParamInfo* cutoff = rig.parameter("Cont");
    control->connectParameterPort(0, cutoff);
    AM_ControlMenu menu;
    control->buildMidiLearnMenu(menu);

    // The upper half of the command is 0 here, so it acts on the parameter at port 0.
    EXPECT_TRUE(control->performParameterMenuCommand(AM_ViewControl::kCommandMidiLearn, false));
    EXPECT_TRUE(rig.viewMan->isMidiLearnTarget(cutoff->ParamID));
    EXPECT_TRUE(control->performParameterMenuCommand(AM_ViewControl::kCommandMidiUnLearn, false));
    // Learn writes the parameter with command 1, unlearn the same parameter with command 0.
    EXPECT_EQ(rig.bridge.midiCommands, (std::vector<std::string>{MidiLearnBridge::text(cutoff->ParamID, 1),
                                                                 MidiLearnBridge::text(cutoff->ParamID, 0)}));

    // The second argument acts as the state before the pick: false sets the lock, true clears it.
    // The wheel command below follows the same rule, so true turns YES into NO.
    EXPECT_TRUE(control->performParameterMenuCommand(AM_ViewControl::kCommandLock, false));
    EXPECT_NE(cutoff->flags.load() & kParamFlagLocked, 0u);
    EXPECT_TRUE(control->performParameterMenuCommand(AM_ViewControl::kCommandLock, true));
    EXPECT_EQ(cutoff->flags.load() & kParamFlagLocked, 0u);

    // The number is 65536 + 29, the "1:29" of the menu test; the upper half has to be split off
    // before the command is recognised.
    EXPECT_TRUE(control->performParameterMenuCommand((1 << 16) + AM_ViewControl::kCommandWheelRaster, true));
    EXPECT_STREQ(rig.viewMan->getPreferenceString("All", "MouseWheel Raster", 0), "NO");
    // 25 lies just below the menu's own numbers 26 to 29, so the control reports it as not
    // handled.
    EXPECT_FALSE(control->performParameterMenuCommand(25, false));
}

// The control's menu goes into the editor's popup table as the control describes it, and the entry the
// user picks comes back to the control: here the lock item, checked the second time.
TEST(ViewManPreferences, AMidiLearnMenuPickedFromThePopupTableReachesItsControl) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    auto* control = new PreferenceControl(rig.viewMan.get(), {0, 0, 20, 20});
    rig.viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    ParamInfo* cutoff = rig.parameter("Cont");
    control->connectParameterPort(0, cutoff);
    AM_ControlMenu menu;
    control->buildMidiLearnMenu(menu);

    // The first pass picks the unchecked item and locks the parameter, the second picks the
    // rebuilt item and unlocks it.
    for (const bool locked : {true, false}) {
        rig.viewMan->beginMenu(0, {5, 5}, 0);
        rig.viewMan->addControlMenu(0, control, menu);
        // The plain constant is enough for the search because the lock item has 0 in its upper
        // half. The entry belongs to the menu table, so it is used before endMenu.
        const AM_MenuEntry* lock = rig.viewMan->getMenuTable().findCommand(AM_ViewControl::kCommandLock);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->target, control);
        EXPECT_TRUE(rig.viewMan->handleMenuCommand(control, 0, 0, 0, lock));
        EXPECT_EQ((cutoff->flags.load() & kParamFlagLocked) != 0, locked);
        rig.viewMan->endMenu();
        menu.clear();
        control->buildMidiLearnMenu(menu); // the item shows the new lock state
    }
}

// The editor command 'rmaM' (a skin's button or menu) clears every assignment through the engine.
TEST(ViewManPreferences, TheClearAssignmentsCommandWritesItsRecord) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    rig.viewMan->runCommand(0x726D614Du, nullptr); // 'rmaM'
    // Parameter 0 with command 4, the same record that clearAllMidiAssigns writes in the next
    // test.
    EXPECT_EQ(rig.bridge.midiCommands, std::vector<std::string>{"(0, 4)"});
}

TEST(ViewManPreferences, MidiLearnWritesTheEnginesCommandRecords) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    SeamViewMan& viewMan = *rig.viewMan;
    const int32_t t = rig.parameter("Cont")->ParamID;
    viewMan.startMidiLearn(t);
    EXPECT_TRUE(viewMan.isMidiLearnTarget(t));
    // Offers 101 to 108 on top of t. With t already kept, 107 is the eighth target and fills the
    // list, and 108 finds no room.
    for (int32_t extra = 1; extra <= 8; ++extra)
        viewMan.learnAdditionalMidiTarget(100 + extra);
    EXPECT_EQ(viewMan.getNumMidiLearnTargets(), AM_ViewMan::kMaxMidiLearnTargets);
    EXPECT_TRUE(viewMan.isMidiLearnTarget(107));
    EXPECT_FALSE(viewMan.isMidiLearnTarget(108)) << "a ninth target is not kept";
    viewMan.sendMidiLearnTarget(t);
    // Sending t empties the whole list, the additional targets included.
    EXPECT_EQ(viewMan.getNumMidiLearnTargets(), 0);
    // The calls from here on differ in what they write: clearing all assignments and cancelling
    // each send a record, while adding a target and clearing the target list only change the view
    // manager's own list.
    viewMan.clearAllMidiAssigns();
    viewMan.addMidiLearnTarget(t);
    EXPECT_TRUE(viewMan.isMidiLearnTarget(t));
    viewMan.cancelMidiLearn();
    EXPECT_FALSE(viewMan.isMidiLearnTarget(t));
    viewMan.addMidiLearnTarget(t);
    viewMan.clearMidiLearnTargets();
    EXPECT_FALSE(viewMan.isMidiLearnTarget(t));

    std::vector<std::string> expected{MidiLearnBridge::text(t, 1)};
    // All eight additional targets have a record with command 3, even 108, which was not kept: the
    // limit applies to the list, not to what is written.
    for (int32_t extra = 1; extra <= 8; ++extra)
        expected.push_back(MidiLearnBridge::text(100 + extra, 3));
    // In order, these come from sendMidiLearnTarget, clearAllMidiAssigns and cancelMidiLearn,
    // which makes twelve records in total.
    expected.insert(expected.end(), {MidiLearnBridge::text(t, 0), "(0, 4)", "(-1, 1)"});
    EXPECT_EQ(rig.bridge.midiCommands, expected);

    // Without an engine nothing is written and no target is taken.
    LogCapture log;
    AM_ViewMan alone(nullptr);
    alone.startMidiLearn(t);
    EXPECT_FALSE(alone.isMidiLearnTarget(t));
    EXPECT_TRUE(log.contains("the engine has no PCore MidiC"));
}

TEST(ViewManPreferences, GammaNamesChooseTheScreenGammaAndBadIndicesFallBackToNeutral) {
    LogCapture log;
    PreferencesSupport support;
    EditorRig rig(support.identity);
    SeamViewMan& viewMan = *rig.viewMan;
    // Nothing is stored yet, so the neutral index is the answer and the undefined value is logged.
    EXPECT_EQ(viewMan.getGraphicsGamma(), AM_ViewMan::kNeutralGamma);
    EXPECT_TRUE(log.contains("getGraphicsGamma() value undefined"));
    // The test never creates this image; the graphic is needed only for asking the gamma. One
    // object serves all cases, so it has to follow the current preference and cannot keep the
    // gamma from its construction.
    AM_AGG_Graphic graphic(&viewMan, support.folder.path / "none.png", "none.png", 0);
    // The unknown name "murky" comes after "darker" on purpose: 2.2 then proves a fallback to
    // neutral, and not that the previous value was kept.
    const struct {
        const char* name;
        double gamma;
    } cases[] = {{"brighter", 2.6}, {"bright", 2.4}, {"neutral", 2.2},
                 {"dark", 2.05},    {"darker", 1.9}, {"murky", 2.2}};
    for (const auto& c : cases) {
        viewMan.addPreferenceGUIInfo("AllViews", "Graphics Gamma", c.name, 0, kPreferenceEditor, true);
        EXPECT_DOUBLE_EQ(graphic.getScreenGamma(), c.gamma) << c.name;
    }
    viewMan.setGraphicsGamma(4);
    EXPECT_EQ(viewMan.getGraphicsGamma(), 4);
    // 7 is out of range: it is logged and the stored name becomes "neutral", although index 4 was
    // valid and set just before.
    viewMan.setGraphicsGamma(7);
    EXPECT_TRUE(log.contains("inGamma 7"));
    EXPECT_STREQ(viewMan.getPreferenceString("AllViews", "Graphics Gamma", 0), "neutral");
    // The fallback has already set index 2, so asking for 2 again takes the path for an unchanged
    // value, which logs.
    viewMan.setGraphicsGamma(2);
    EXPECT_TRUE(log.contains("inGamma == graphicsGamma - 2"));

    EXPECT_FALSE(viewMan.isKeyControlEnabled());
    viewMan.setKeyControlEnabled(true);
    EXPECT_TRUE(viewMan.isKeyControlEnabled());
    // The switch is kept as a preference too, with the text "YES" for true.
    EXPECT_STREQ(viewMan.getPreferenceString("AllViews", "KeyControl", 0), "YES");
}

TEST(ViewManPreferences, TheSkinChoiceIsOfferedWithTwoSkinsOrMoreAndSwitchesTheSkin) {
    PreferencesSupport support;
    // Asks for the view manager's own list directly, without registering anything, so the counts
    // below do not depend on the store.
    const auto collected = [](EditorRig& rig) {
        std::vector<const PreferenceGUIInfo*> list;
        rig.viewMan->collectPreferences(list);
        return list;
    };
    EditorRig one(support.identity, {"Dark Tape"});
    const auto oneSkin = collected(one);
    EXPECT_STREQ(oneSkin.front()->name, "BaseLatencyBuffer16");
    // With a single skin there is nothing to choose, so the list starts with an audio preference.
    // A second skin adds one entry at the front, which makes 12.
    EXPECT_EQ(oneSkin.size(), 11u);

    EditorRig two(support.identity, {"Dark Tape", "A very long skin name that is cut at 31"});
    const auto twoSkins = collected(two);
    ASSERT_EQ(twoSkins.size(), 12u);
    const PreferenceGUIInfo& skin = *twoSkins.front();
    EXPECT_STREQ(skin.name, "DefaultSkin");
    // The default is the first skin of the list.
    EXPECT_STREQ(skin.value, "Dark Tape");
    ASSERT_EQ(skin.valueCount, 2);
    // Exactly 31 characters remain, which with the terminator fill a 32-byte name.
    EXPECT_STREQ(skin.valueNames[1].text, "A very long skin name that is c");

    two.viewMan->setPreferenceUIInfo();
    EXPECT_STREQ(two.viewMan->getPreferenceString("AllViews", "DefaultSkin", 0), "Dark Tape");
    EXPECT_EQ(two.engine.coms.size(), 6u) << "every audio preference is asked for";
    EXPECT_EQ(two.engine.coms.front(), "AudioMan:COM_REQUEST_AUDIO_PREF+BaseLatencyBuffer16");
    // The choice arrives as the cut name, since that is all the preference offers, and it still
    // has to be matched to the second skin.
    two.viewMan->addPreferenceGUIInfo("AllViews", "DefaultSkin", "A very long skin name that is c", 0,
                                      kPreferenceEditor, true);
    // The switch happens once, to index 1; storing the default earlier did not cause one.
    EXPECT_EQ(two.viewMan->switchedTo, std::vector<int32_t>{1});
    const ParamInfo* file = two.engine.findParameter("PCore", "GFile");
    ASSERT_NE(file, nullptr);
    const auto* text = static_cast<const char*>(two.engine.getParameterValueComplex(file->ParamID));
    ASSERT_NE(text, nullptr);
    // The engine gets the full name from the skin entry. The cut text would not name the skin.
    EXPECT_STREQ(text, "A very long skin name that is cut at 31") << "the entry's own name";
}

TEST(ViewManPreferences, AudioPreferenceReportsAreStoredAndChangesGoToTheEngine) {
    LogCapture log;
    PreferencesSupport support;
    EditorRig rig(support.identity);
    rig.viewMan->setPreferenceUIInfo();
    // Drops the six requests sent by setPreferenceUIInfo, so that only the reaction to the report
    // is compared.
    rig.engine.coms.clear();

    // Split at the first colon only: the key is "SmoothMidiCtrls" and the value "OFF:extra",
    // second colon included. Storing it counts as a change, so the value goes back to the engine
    // as a set command.
    rig.viewMan->receiveCom("COM_AUDIO_PREF_STATE_REPORT", "SmoothMidiCtrls:OFF:extra");
    EXPECT_STREQ(rig.viewMan->getPreferenceString("AudioPrefs", "SmoothMidiCtrls", 0), "OFF:extra");
    EXPECT_EQ(rig.engine.coms,
              std::vector<std::string>{"AudioMan:COM_SET_AUDIO_PREF+SmoothMidiCtrls:OFF:extra"});

    // Without a colon there is no key to store under, so the text is logged as a parse failure.
    rig.viewMan->receiveCom("COM_AUDIO_PREF_STATE_REPORT", "no delimiter");
    EXPECT_TRUE(
        log.contains("AM_ViewMan::receiveCom failed to parse COM_AUDIO_PREF_STATE_REPORT no delimiter"));

    // Starts from "NO" so that the "YES" after the emergency can only come from the command.
    rig.viewMan->addPreferenceGUIInfo("AudioPrefs", "BaseLatencyBuffer16", "NO", 0, kPreferenceAudio, false);
    rig.viewMan->receiveCom("COM_LATENCY_EMERGENCY", "");
    EXPECT_STREQ(rig.viewMan->getPreferenceString("AudioPrefs", "BaseLatencyBuffer16", 0), "YES");
    rig.viewMan->receiveCom("COM_WARNING_DIALOG", "Careful");
    // An unknown command opens no box, which the count of one below confirms.
    rig.viewMan->receiveCom("UNKNOWN", "ignored");
    // The emergency has a box of its own (tested with the boxes); the warning is a simple notice.
    ASSERT_EQ(rig.viewMan->boxes.size(), 1u);
    EXPECT_EQ(rig.viewMan->boxes[0], "Warning|Careful|OK");
}

TEST(ViewManPreferences, TheClipboardTravelsOverInterComCutAt959Characters) {
    LogCapture log;
    PreferencesSupport support;
    EditorRig rig(support.identity);
    rig.viewMan->clipboard = std::string(1000, 'c');
    rig.viewMan->receiveCom("REQUEST_STRING_FROM_CLIPBOARD", "Knobs");
    ASSERT_EQ(rig.engine.sent.size(), 1u);
    // The parameter of the request, "Knobs", becomes the addressee of the answer. Of the 1000
    // characters 959 are sent, and the 41 behind them are dropped.
    EXPECT_EQ(rig.engine.sent[0], "\\@Knobs\\#STRING_FROM_CLIPBOARD_PASTED\\+" + std::string(959, 'c'));
    EXPECT_TRUE(
        log.contains("got more text from clipboard than i can handle (1000 chars). Will cut after 959"));

    // The other direction: the parameter replaces the clipboard text.
    rig.viewMan->receiveCom("COPY_STRING_TO_CLIPBOARD", "copied");
    EXPECT_EQ(rig.viewMan->clipboard, "copied");
}

TEST(ViewManPreferences, ObjectMessagesTypeKeysRefreshAndAnswer) {
    PreferencesSupport support;
    EditorRig rig(support.identity);
    SeamViewMan& viewMan = *rig.viewMan;
    char typed[] = "@^x";
    viewMan.receiveMessage(nullptr, 76, 0, typed);
    char plain[] = "q";
    viewMan.receiveMessage(nullptr, 76, 0, plain);
    // The two prefix characters of "@^x" are not typed as keys but set the modifier bits 8 and 1,
    // together 9. Plain "q" arrives with no modifiers.
    EXPECT_EQ(viewMan.keys, (std::vector<std::pair<int32_t, uint32_t>>{{'x', 9u}, {'q', 0u}}));

    // Starts at -1, which is neither false nor true, so the 1 read below must have been written by
    // the message through the pointer.
    int32_t shown = -1;
    viewMan.missingResourcesShown = true;
    viewMan.receiveMessage(nullptr, 128, 0, &shown);
    EXPECT_EQ(shown, 1);

    // The tick first works off any update still pending; only then does the last check show that
    // message 70 asked for a new one.
    viewMan.timerTick();
    EXPECT_FALSE(viewMan.isInterfaceUpdatePending());
    viewMan.receiveMessage(nullptr, 70, 0, nullptr);
    EXPECT_TRUE(viewMan.isInterfaceUpdatePending());
}

TEST(ViewManPreferences, TheMidiAssignFileIsReadIntoTheProductsPreferences) {
    LogCapture log;
    PreferencesSupport support;
    EditorRig rig(support.identity);
    EXPECT_FALSE(rig.viewMan->loadMidiAssignFile());
    EXPECT_TRUE(log.contains("ERROR: Can't load MIDI assign file."));
    // A failed load must not leave an empty map behind.
    EXPECT_FALSE(rig.viewMan->getPreferencesView()->hasMidiAssignMap());

    AM_MidiAssign assign;
    assign.channel = 1;
    assign.controller = 7;
    assign.parameter = rig.parameter("Cont")->ParamID;
    {
        // The name is the product's identifier plus a suffix, in the same folder as the
        // preferences file. The inner block closes the stream, so the line is on disk before the
        // load reads it.
        std::ofstream file(support.folder.path / "com.zivo.Wendelgram.midiassign.txt");
        // The line is printed by the map's own code with the rig's bridge, so the test checks a
        // round trip and does not fix the text format.
        file << MidiAssignMap::printLine(assign, &rig.bridge) << "\n";
    }
    EXPECT_TRUE(rig.viewMan->loadMidiAssignFile());
    MidiAssignMap& map = rig.viewMan->getPreferencesView()->getMidiAssignMap();
    // The map's lock is held while its entries are read. The guard is declared after the rig, so
    // it is released before the rig is destroyed.
    const std::lock_guard<std::mutex> guard(map.lock());
    ASSERT_EQ(map.getCount(), 1);
    EXPECT_EQ(map.at(0).parameter, assign.parameter);
    EXPECT_EQ(map.at(0).controller, 7);
}
