// How often an edit made in the editor is shown: two knobs bound to one parameter of a real engine, driven
// through the view manager. A drag event shows the new value once in each knob and its value information
// once, and the next tick, whose changed bits name the parameter because the editor set it, shows nothing
// again; a value that came from elsewhere (the host, the engine, the other knob) is still shown at the tick.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Knob.h"
#include "support/ViewManRig.h"

namespace {

// A knob that counts the values shown in it and the value information it is asked to show.
class CountingKnob : public AM_View_Knob {
public:
    CountingKnob(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_View_Knob(host, bounds) {}
    static AM_ViewControl* create(AM_ViewMan* host, const AM_Rect* bounds) {
        return new CountingKnob(host, *bounds);
    }
    const char* getTypeName() const override { return "CountingKnob"; }
    void setParameterValue(int32_t port, const float* value) override {
        if (port == 0) ++shows;
        AM_View_Knob::setParameterValue(port, value);
    }
    void showValueInfo(int32_t port, const float* value) override {
        ++infos;
        AM_View_Knob::showValueInfo(port, value);
    }

    int32_t shows = 0;
    int32_t infos = 0;
};

const char* const kTwinKnobs =
    "CONTROL type='CountingKnob' name='Time' bounds='20 20 48 48' parent='editRootControl'\n"
    "CONTROL type='CountingKnob' name='Twin' bounds='120 20 48 48' parent='editRootControl'\n"
    "PARAMETER control='Time' port='Knob Value' module='Knobs' parameter='Cont'\n"
    "PARAMETER control='Twin' port='Knob Value' module='Knobs' parameter='Cont'\n";

struct TwinKnobRig : ViewManRig {
    TwinKnobRig() {
        AM_View_ControlTypeInfo info;
        std::snprintf(info.name, sizeof info.name, "CountingKnob");
        info.defaultWidth = 48;
        info.defaultHeight = 48;
        info.factory = &CountingKnob::create;
        AM_View_ControlsRegistrar::instance().registerControlType(info, sizeof(CountingKnob));
        read(kTwinKnobs);
        viewMan->getRootControl()->setEditMode(false, false);
        time = dynamic_cast<CountingKnob*>(control("Time"));
        twin = dynamic_cast<CountingKnob*>(control("Twin"));
        id = bridge.findParameter("Knobs", "Cont")->ParamID;
        // The ticks that settle the freshly opened window.
        for (int32_t i = 0; i < AM_ViewMan::kScaleReapplyTicks + 1; ++i)
            viewMan->timerTick();
    }
    void press(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseDown(p, 0);
    }
    void drag(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseDrag(p);
    }
    void release(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseUp(p);
    }
    void resetCounts() {
        for (CountingKnob* knob : {time, twin}) {
            knob->shows = 0;
            knob->infos = 0;
        }
    }
    int32_t infos() const { return time->infos + twin->infos; }
    float engineValue() { return engine.getParameterValue(id, false); }

    CountingKnob* time = nullptr;
    CountingKnob* twin = nullptr;
    int32_t id = 0;
};

} // namespace

// Each drag event: one show in the dragged knob, one in the other knob of the parameter, one value
// information; the tick after it shows nothing, though the engine names the parameter as set.
TEST(ViewManEditShows, ADragEventShowsOnceInEachBoundControlAndTheNextTickShowsNothing) {
    TwinKnobRig rig;
    ASSERT_NE(rig.time, nullptr);
    ASSERT_NE(rig.twin, nullptr);
    rig.press(44, 44);
    rig.viewMan->timerTick();
    for (const float y : {34.0f, 30.0f, 20.0f}) {
        SCOPED_TRACE(y);
        rig.resetCounts();
        rig.drag(44, y);
        EXPECT_EQ(rig.time->shows, 1) << "the dragged knob";
        EXPECT_EQ(rig.twin->shows, 1) << "the other knob of the parameter";
        EXPECT_EQ(rig.infos(), 1);
        rig.resetCounts();
        rig.viewMan->timerTick();
        EXPECT_EQ(rig.time->shows, 0) << "the tick after the drag event";
        EXPECT_EQ(rig.twin->shows, 0) << "the tick after the drag event";
    }
    rig.release(44, 20);
    EXPECT_EQ(rig.engineValue(), 12);
    EXPECT_EQ(rig.time->getKnobValue(), 12);
    EXPECT_EQ(rig.twin->getKnobValue(), 12);
}

// What the editor did not show is shown at the tick, whoever set it: the host between the drag event and
// the tick (the engine's value then differs from the one the knobs show), the host's automation handed
// over, the engine alone, and a drag of the other knob.
TEST(ViewManEditShows, AChangeFromElsewhereIsStillShownAtTheTick) {
    struct Case {
        const char* name;
        void (*change)(TwinKnobRig&);
        float shown;
    };
    const Case cases[] = {
        {"the host sets the engine after the drag event",
         [](TwinKnobRig& rig) {
             rig.press(44, 44);
             rig.drag(44, 34);
             rig.resetCounts();
             rig.engine.setParameterValue(rig.id, 70, false);
         },
         70},
        {"the host's automation handed over",
         [](TwinKnobRig& rig) {
             const float value = 40;
             rig.engine.setParameterValue(rig.id, value, false);
             rig.bridge.extern_setParameter(rig.id, &value, false);
         },
         40},
        {"the engine alone", [](TwinKnobRig& rig) { rig.engine.setParameterValue(rig.id, 25, false); }, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwinKnobRig rig;
        c.change(rig);
        rig.resetCounts();
        rig.viewMan->timerTick();
        EXPECT_GE(rig.twin->shows, 1);
        EXPECT_EQ(rig.twin->getKnobValue(), c.shown);
    }

    // The other knob's drag is shown in the first one once, and not again at the tick.
    TwinKnobRig rig;
    rig.press(144, 44);
    rig.resetCounts();
    rig.drag(144, 34);
    EXPECT_EQ(rig.time->shows, 1);
    EXPECT_EQ(rig.time->getKnobValue(), rig.engineValue());
    rig.resetCounts();
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.time->shows, 0);
    rig.release(144, 34);
    EXPECT_EQ(rig.time->getKnobValue(), 5);
}
