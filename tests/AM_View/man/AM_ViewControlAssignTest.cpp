// Modulation sources dragged onto a control, and the MIDI-learn and lock markers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"
#include "support/LogCapture.h"
#include "support/PreferencesRig.h"

namespace {

// The smallest control with two parameter ports; the tests use them to tell apart what depends on
// the port number and on the order of the ports.
class PlainControl : public AM_ViewControl {
public:
    PlainControl(AM_ViewMan* viewMan, const AM_Rect& bounds) : AM_ViewControl(viewMan, bounds) {
        setup({.numPorts = 2, .ports = kTwoPorts});
    }
    const char* getTypeName() const override { return "Plain"; }
};

// A context that keeps the colours it was given and the shapes and texts it drew.
class RecordingContext : public AM_AGG_Context {
public:
    // Each recorded call is also passed on to the real 64 by 64 context, so the drawing code under
    // test works with a context that behaves as usual.
    RecordingContext() : AM_AGG_Context(64, 64) {}
    void setPaintColourRGBA(uint32_t rgba) override {
        colour = rgba;
        AM_AGG_Context::setPaintColourRGBA(rgba);
    }
    void fillRect(const AM_Rect* rect) override {
        // The entry takes the colour set last, so a colour has to be set before the shape to show
        // up with it.
        drawn.push_back("fill " + hex(colour));
        AM_AGG_Context::fillRect(rect);
    }
    int32_t frameRect(const AM_Rect* rect, float width) override {
        drawn.push_back("frame " + hex(colour));
        return AM_AGG_Context::frameRect(rect, width);
    }
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) override {
        drawn.push_back(std::string("text ") + text + " " + hex(colour));
        AM_AGG_Context::drawText(text, rect, alignment, centre);
    }
    // Eight upper-case digits with leading zeros, so 0xFF003F reads "00FF003F". With the
    // terminator that is nine characters, which fits the buffer.
    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", value);
        return text;
    }

    uint32_t colour = 0;
    std::vector<std::string> drawn;
};

// An editor with one plain control under its root. The number of XY controllers is passed on to
// the editor's rig and matters only to the menu test.
struct AssignRig : EditorRig {
    explicit AssignRig(const ProcessDescription& identity, int32_t xyControllers = 0)
        : EditorRig(identity, {}, xyControllers) {
        control = new PlainControl(viewMan.get(), {0, 0, 20, 20});
        viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    }
    PlainControl* control = nullptr;
};

} // namespace

// Goes from a parameter that takes a source directly, through one whose mask refuses it, to an
// assignable parameter at an earlier port.
TEST(ViewControlAssign, DroppedSourcesFollowTheParametersFlagsAndSourceMasks) {
    LogCapture log;
    PreferencesSupport support;
    AssignRig rig(support.identity);
    ParamInfo* source = rig.parameter("Src");
    ParamInfo* cutoff = rig.parameter("Cont");
    PlainControl& control = *rig.control;
    control.connectParameterPort(0, source);
    EXPECT_EQ(control.findSourceIndex("PitchW"), 2);
    // An index of -1 means that the source is looked up by its name, so an unknown name is
    // refused.
    EXPECT_TRUE(control.canAcceptDrop("PitchW", -1));
    EXPECT_FALSE(control.canAcceptDrop("Nothing", -1));
    EXPECT_TRUE(control.canAcceptDrop(nullptr, 3)) << "a given index needs no name";

    source->hasSourceMask = 1;
    // Bit n of the mask stands for source n: 1u << 1 allows source 1 only, so PitchW, at index 2,
    // is refused and ModWhl is accepted.
    source->sourceMask[0] = 1u << 1;
    EXPECT_FALSE(control.canAcceptDrop("PitchW", -1));
    EXPECT_TRUE(control.canAcceptDrop("ModWhl", -1));
    AM_ViewControl::DropRecord refused;
    control.assignDrop(refused, "PitchW");
    EXPECT_FALSE(refused.handled);
    // A refused drop leaves the parameter at 0 as well as the record unhandled.
    EXPECT_EQ(rig.engine.getParameterValue(source->ParamID, false), 0.0f);
    source->hasSourceMask = 0;

    AM_ViewControl::DropRecord drop;
    control.assignDrop(drop, "PitchW");
    EXPECT_TRUE(drop.handled);
    EXPECT_EQ(drop.sourceIndex, 2);
    // The parameter stores the index of the source as its value, here 2 for PitchW.
    EXPECT_EQ(rig.engine.getParameterValue(source->ParamID, false), 2.0f);
    // The record still says handled from the drop before, which is why a second source changes
    // nothing.
    control.assignDrop(drop, "CtrlA");
    EXPECT_EQ(rig.engine.getParameterValue(source->ParamID, false), 2.0f) << "a handled drop is left alone";

    // An assignable parameter before it: modulation is assigned elsewhere, this drop only logs.
    const uint32_t cutoffFlags = cutoff->flags.load();
    // The flag is added to the others and the old value is put back at the end of the test.
    cutoff->flags = cutoffFlags | kParamFlagAssignable;
    control.connectParameterPort(0, cutoff);
    // The source parameter moves to the second port, so the assignable one is met first and
    // decides what the drop does.
    control.connectParameterPort(1, source);
    EXPECT_TRUE(control.canAcceptAssign(AM_ViewControl::kDragKindSource, "CtrlA"));
    EXPECT_FALSE(control.canAcceptAssign(2, "CtrlA"));
    EXPECT_EQ(control.getDropTarget(AM_ViewControl::kDragKindSource, "CtrlA"), cutoff);
    // The target depends on the kind of drag and not on the name, so even an unknown name yields
    // the parameter; another kind yields null.
    EXPECT_EQ(control.getDropTarget(AM_ViewControl::kDragKindSource, "not a source"), cutoff);
    EXPECT_EQ(control.getDropTarget(2, "CtrlA"), nullptr);
    AM_ViewControl::DropRecord logged;
    control.assignDrop(logged, "CtrlA");
    EXPECT_FALSE(logged.handled);
    EXPECT_TRUE(log.contains("doesn't know how to actually handle CtrlA"));
    // The parameter at port 1 keeps its 2, so the drop was not passed on to the next port.
    EXPECT_EQ(rig.engine.getParameterValue(source->ParamID, false), 2.0f);
    cutoff->flags = cutoffFlags;
}

// Takes one control through the marker's states in turn, undoing each state before the next so
// that the drawn shapes can be compared as a complete list.
TEST(ViewControlAssign, TheMarkersShowAssignmentsLearnTargetsAndLocks) {
    PreferencesSupport support;
    AssignRig rig(support.identity);
    ParamInfo* cutoff = rig.parameter("Cont");
    PlainControl& control = *rig.control;
    control.connectParameterPort(0, cutoff);
    // Each call draws into a new context, so the list holds the shapes of that one drawing only.
    const auto marker = [&] {
        RecordingContext context;
        control.drawMidiLearnMarker(&context);
        return context.drawn;
    };
    // The last two digits are the opacity: the same green frame is faint at 3F while nothing is
    // assigned and full at FF while the parameter is a learn target.
    EXPECT_EQ(marker(), std::vector<std::string>{"frame 00FF003F"}) << "CC unset";
    rig.viewMan->addMidiLearnTarget(cutoff->ParamID);
    EXPECT_EQ(marker(), std::vector<std::string>{"frame 00FF00FF"}) << "CC select";
    rig.viewMan->clearMidiLearnTargets();

    // The preferences have to be attached first, since the assignment map used below belongs to
    // them.
    ASSERT_TRUE(rig.engine.attachPreferencesOf(support.identity));
    AM_PreferencesAudio* preferences = rig.engine.getAudioPreferences();
    ASSERT_NE(preferences, nullptr);
    MidiAssignMap& map = preferences->getMidiAssignMap();
    map.clear(); // a product's assignments live as long as the process: an earlier test may have left some
    {
        // The map is changed under its lock, and the block releases it before the marker is drawn.
        const std::lock_guard<std::mutex> guard(map.lock());
        AM_MidiAssign assign;
        assign.controller = 7;
        assign.parameter = cutoff->ParamID;
        assign.stepMode = 6;
        map.append(assign);
    }
    EXPECT_EQ(marker(), std::vector<std::string>{"frame 00FF003F"}) << "step mode 6 does not count";
    {
        const std::lock_guard<std::mutex> guard(map.lock());
        // The map was cleared before the append, so entry 0 is the one just added. Changing its
        // step mode alone is enough to make the assignment count.
        map.at(0).stepMode = 0;
    }
    // An assignment adds a fill under the faint frame and does not replace it.
    EXPECT_EQ(marker(), (std::vector<std::string>{"fill 00FF005F", "frame 00FF003F"})) << "CC set";
    map.clear();

    RecordingContext lockContext;
    control.drawLockMarker(&lockContext, {0, 10, 20, 10});
    EXPECT_TRUE(lockContext.drawn.empty());
    rig.bridge.setParameterLocked(cutoff, true);
    // The context is the one used before the locking. It was still empty then, so the single entry
    // comes from this call.
    control.drawLockMarker(&lockContext, {0, 10, 20, 10});
    EXPECT_EQ(lockContext.drawn, std::vector<std::string>{"text locked FF8800FF"});
    rig.bridge.setParameterLocked(cutoff, false);
}

// Builds the menu, runs one of its commands and builds it again to see the assignment ticked.
TEST(ViewControlAssign, TheAssignMenuOffersTheMetaParametersAndAssignsThePortsParameter) {
    LogCapture log;
    PreferencesSupport support;
    AssignRig rig(support.identity, 2);
    ParamInfo* cutoff = rig.parameter("Cont");
    const uint32_t cutoffFlags = cutoff->flags.load();
    PlainControl& control = *rig.control;
    // Port 1 and not 0, so that the port number is visible in the commands and port 0 stays empty
    // for the last check.
    control.connectParameterPort(1, cutoff);
    AM_ControlMenu menu;
    control.buildAssignMenu(menu);
    EXPECT_TRUE(menu.empty()) << "only parameters that can be modulated";

    cutoff->flags = cutoffFlags | kParamFlagAssignable;
    control.buildAssignMenu(menu);
    // Entry 0 opens the submenu, entries 1 and 2 are the two meta parameters, and one more entry
    // follows them.
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].kind, AM_ControlMenuEntry::Kind::BeginSubMenu);
    EXPECT_EQ(menu[0].title, "assign to");
    for (int32_t j = 0; j < 2; ++j) {
        const AM_ControlMenuEntry& item = menu[static_cast<std::size_t>(j + 1)];
        // A command carries the port in its highest byte and the meta parameter in the next: for
        // port 1 and j = 1 that is 0x01010000 plus the command itself.
        EXPECT_EQ(item.command, (1 << 24) + (j << 16) + AM_ViewControl::kCommandAssignSource);
        EXPECT_EQ(item.flags, kMenuItemCheckable);
        EXPECT_NE(item.title, "NoMeta");
    }

    // Entry 2 is the item with j = 1, so the parameter at port 1 becomes the target of meta
    // parameter 1, and 0 keeps its own.
    EXPECT_TRUE(control.performParameterMenuCommand(menu[2].command, false));
    EXPECT_EQ(rig.bridge.getMetaTarget(1, 0), cutoff->ParamID);
    // Emptied first, so entries 1 and 2 are those of the new menu.
    menu.clear();
    control.buildAssignMenu(menu);
    EXPECT_EQ(menu[1].flags, kMenuItemCheckable);
    EXPECT_EQ(menu[2].flags, kMenuItemCheckable | kMenuItemChecked);

    // Port 5 lies beyond the control's two ports. The command still counts as handled, and only
    // the log tells that nothing was assigned.
    EXPECT_TRUE(control.performParameterMenuCommand((5 << 24) + AM_ViewControl::kCommandAssignSource, false));
    EXPECT_TRUE(log.contains("AssignMeta Parameter Port exceeded"));
    // The bare command has zeros in its upper bytes, so it means port 0, which has no parameter
    // connected in this test.
    EXPECT_TRUE(control.performParameterMenuCommand(AM_ViewControl::kCommandAssignSource, false));
    EXPECT_TRUE(log.contains("AssignMeta Parameter Port empty"));
    cutoff->flags = cutoffFlags;
}
