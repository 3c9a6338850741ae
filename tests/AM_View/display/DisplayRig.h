#pragma once

#include <string>

#include "AM_View/display/AM_View_Display.h"
#include "support/InfoEditorRig.h"

// A real engine with three modules and a view manager over 1200 x 600 holding displays and a knob:
//   "Vals": "Small" (0..16), "Wide" (0..60), "Hundred" (0..100), "Even" (0..10 at 4, the mask admits the
//   even values only), "Shut" (0..10 at 5, the mask admits none), "Mode" (0..2: "Off", "Slow", "Fast"),
//   "Huge" (0..1e9, too wide for a table), "Spare" (0..16, like "Small");
//   "MM1", a matrix module: "Source" (0..4), "Dest1" (a reference, -1 at -1, a matrix target), its
//   siblings "Depth" (continuous), "Curve" (0..3 at 0: "Lin", "Exp", "Log", "S"), "Qntze" (0..8 at 0), "Slew"
//   (continuous), then "Dest2" (a reference), after which "Late" (0..3) is no sibling of "Dest1";
//   "Knobs": "Cutoff" and "Reso" (continuous, modulation targets), "Plain" (continuous, not one).
// A press and its release are a second apart from the last, so two never make a double click.
struct DisplayRig : InfoEditorRig {
    DisplayRig() {
        auto* vals = new RecordingModule(&engine, "Vals: Vals");
        vals->declare(ParamInfo("Small", "Small", ParamKind::Integer, 0, 16, 0), 0x4);
        vals->declare(ParamInfo("Wide", "Wide", ParamKind::Integer, 0, 60, 0), 0x4);
        vals->declare(ParamInfo("Hundred", "Hundred", ParamKind::Integer, 0, 100, 50), 0x4);
        ParamInfo even("Even", "Even", ParamKind::Integer, 0, 10, 4);
        even.hasSourceMask = 1;
        for (uint32_t& word : even.sourceMask)
            word = 0x55555555u;
        vals->declare(even, 0x4);
        ParamInfo shut("Shut", "Shut", ParamKind::Integer, 0, 10, 5);
        shut.hasSourceMask = 1;
        for (uint32_t& word : shut.sourceMask)
            word = 0;
        vals->declare(shut, 0x4);
        vals->declareList(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 2, 0), {"Off", "Slow", "Fast"},
                          0x4);
        vals->declare(ParamInfo("Huge", "Huge", ParamKind::Integer, 0, 1e9f, 0), 0x4);
        vals->declare(ParamInfo("Spare", "Spare", ParamKind::Integer, 0, 16, 0), 0x4);

        auto* matrix = new RecordingModule(&engine, "MM1: MM1");
        matrix->declare(ParamInfo("Source", "Source", ParamKind::Integer, 0, 4, 0), 0x4);
        matrix->declare(ParamInfo("Dest1", "Dest1", ParamKind::ParameterReference, -1, 1000, -1), 0x10004);
        matrix->declare(ParamInfo("Depth", "Depth", ParamKind::Continuous, -1, 1, 0), 0x4);
        matrix->declareList(ParamInfo("Curve", "Depth #1 Curve", ParamKind::Integer, 0, 3, 0),
                            {"Lin", "Exp", "Log", "S"}, 0x4);
        matrix->declare(ParamInfo("Qntze", "Qntze", ParamKind::Integer, 0, 8, 0), 0x4);
        matrix->declare(ParamInfo("Slew", "Slew", ParamKind::Continuous, 0, 1, 0), 0x4);
        matrix->declare(ParamInfo("Dest2", "Dest2", ParamKind::ParameterReference, -1, 1000, -1), 0x10004);
        matrix->declare(ParamInfo("Late", "Late", ParamKind::Integer, 0, 3, 0), 0x4);

        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cutoff", "Cutoff", ParamKind::Continuous, 0, 100, 50), 0xC);
        knobs->declare(ParamInfo("Reso", "Reso", ParamKind::Continuous, 0, 100, 0), 0xC);
        knobs->declare(ParamInfo("Plain", "Plain", ParamKind::Continuous, 0, 100, 0), 0x4);
        engine.engageWith({vals, matrix, knobs});
        open();
    }

    // A control of `type` named `name` at `bounds` on `parameter` of `module` through port `port`, with
    // more setup lines after; out of edit mode.
    template <class Control = AM_View_Display>
    Control* add(const std::string& type, const std::string& name, const std::string& bounds,
                 const std::string& port, const std::string& module, const std::string& parameter,
                 const std::string& more = "") {
        const std::string script = "CONTROL type='" + type + "' name='" + name + "' bounds='" + bounds +
                                   "' parent='editRootControl'\nPARAMETER control='" + name + "' port='" +
                                   port + "' module='" + module + "' parameter='" + parameter + "'\n" + more;
        read(script);
        viewMan->getRootControl()->setEditMode(false, true);
        return dynamic_cast<Control*>(AM_GuiObject::findByName(viewMan->getRootControl(), name.c_str()));
    }
    AM_View_Display* display(const std::string& parameter, const std::string& more = "",
                             const std::string& module = "Vals") {
        const int32_t n = ++displays;
        return add("Display", "D" + std::to_string(n), "20 " + std::to_string(20 * n) + " 64 12", "integer",
                   module, parameter, more);
    }

    ParamInfo* parameter(const char* module, const char* name) { return bridge.findParameter(module, name); }
    float value(const char* module, const char* name) {
        return engine.getParameterValue(parameter(module, name)->ParamID, false);
    }
    // A value from the host, shown at the next tick.
    void set(const char* module, const char* name, float v) {
        const int32_t id = parameter(module, name)->ParamID;
        engine.setParameterValue(id, v, false);
        bridge.extern_setParameter(id, &v, false);
        viewMan->timerTick();
    }
    static AM_Point centreOf(const AM_ViewControl* control) {
        const AM_Rect& b = control->getBounds();
        return {b.x + b.width / 2, b.y + b.height / 2};
    }
    void click(const AM_ViewControl* control, uint32_t modifiers = 0) {
        AM_Point p = centreOf(control);
        press(p, modifiers);
        p = centreOf(control);
        release(p);
    }
    int32_t displays = 0;
};
