#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "AM_View/base/AM_Menu.h"
#include "support/InfoEditorRig.h"

// A real engine whose module "Fam" has what the knobs, buttons and the scale view connect to:
//   "Wide" and "Pan" (-100..100 at 0), "Mid" (0..150 at 0), "Hundred" (0..100 at 50), "Unit" (0..1 at 0.5),
//   all continuous; "Menu" (0..3: "none", "Saw", "Square", "Noise"), "Side" (0..2: "Lo", "Mid", "Hi");
//   "Row0".."Row15" (continuous 0..1, a record row), "Step" (display 0..7, a running step), "Word" (a text
//   parameter, which a row does not take); "Curve" (a 16-byte block), "Long" (a 64-byte block);
//   "Red", "Green", "Blue" (display 0..1), "Pos" (0..23), "Push" (0..1); "Ctx" (a pending menu's block,
//   left out of presets and the state).
// One control of `type` named "Ctl" sits at `bounds`, read from a script and out of edit mode. Presses are a
// second apart, so two never make a double click. `makeViewMan` gives a view manager of the test's own.
struct FamilyRig : InfoEditorRig {
    explicit FamilyRig(const std::string& type, const std::string& bounds = "20 20 48 48",
                       uint32_t smallRangeFlags = 0, const ViewManFactory& makeViewMan = nullptr) {
        module = new RecordingModule(&engine, "Fam: Fam");
        declare(ParamInfo("Wide", "Wide", ParamKind::Continuous, -100, 100, 0));
        declare(ParamInfo("Pan", "Pan", ParamKind::Continuous, -100, 100, 0));
        declare(ParamInfo("Mid", "Mid", ParamKind::Continuous, 0, 150, 0));
        declare(ParamInfo("Hundred", "Hundred", ParamKind::Continuous, 0, 100, 50));
        declare(ParamInfo("Unit", "Unit", ParamKind::Continuous, 0, 1, 0.5f), smallRangeFlags);
        locals["Menu"] = module->declareList(ParamInfo("Menu", "Menu", ParamKind::Integer, 0, 3, 1),
                                             {"none", "Saw", "Square", "Noise"}, 0x4);
        locals["Side"] = module->declareList(ParamInfo("Side", "Side", ParamKind::Integer, 0, 2, 0),
                                             {"Lo", "Mid", "Hi"}, 0x4);
        for (int32_t i = 0; i < 16; ++i) {
            std::string name = "Row";
            name += std::to_string(i);
            declare(ParamInfo(name.c_str(), name.c_str(), ParamKind::Continuous, 0, 1, 0));
        }
        declare(ParamInfo("Step", "Step", ParamKind::Display, 0, 7, 0));
        declare(ParamInfo("Word", "Word", kParamTypeComplexText, 0, 16, 0));
        declare(ParamInfo("Curve", "Curve", kParamTypeComplexBinary, 0, 16, 0));
        declare(ParamInfo("Long", "Long", kParamTypeComplexBinary, 0, 64, 0));
        for (const char* name : {"Red", "Green", "Blue"})
            declare(ParamInfo(name, name, ParamKind::Display, 0, 1, 0));
        declare(ParamInfo("Pos", "Pos", ParamKind::Integer, 0, 23, 0));
        declare(ParamInfo("Push", "Push", ParamKind::Integer, 0, 1, 0));
        locals["Ctx"] = module->declare(ParamInfo("Ctx", "Ctx", AM_Menu::kPendingMenuParameterType, 0,
                                                  static_cast<float>(sizeof(AM_Menu::PendingMenu)), 0),
                                        kParamFlagNotInPreset | kParamFlagNotInState);
        engine.engageWith({module});
        open(makeViewMan);
        const std::string script =
            "CONTROL type='" + type + "' name='Ctl' bounds='" + bounds + "' parent='editRootControl'\n";
        read(script);
        viewMan->getRootControl()->setEditMode(false, false);
        control = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Ctl"));
    }
    ParamInfo* parameter(const char* name) { return bridge.findParameter("Fam", name); }
    int32_t id(const char* name) { return parameter(name)->ParamID; }
    void connect(int32_t port, const char* name) { control->connectParameterPort(port, parameter(name)); }
    float value(const char* name) { return engine.getParameterValue(id(name), false); }
    // A value from the host, shown at once.
    void set(const char* name, float v) {
        engine.setParameterValue(id(name), v, false);
        bridge.extern_setParameter(id(name), &v, false);
        viewMan->timerTick();
    }
    // A display value as the signal processing writes it: into the module's cell, read by the view's timer.
    void display(const char* name, float v) {
        std::memcpy(module->cells[static_cast<std::size_t>(locals.at(name))].data(), &v, sizeof v);
    }
    // The engine's bytes of a block parameter.
    const uint8_t* cell(const char* name) {
        return static_cast<const uint8_t*>(engine.getParameterValueComplex(id(name)));
    }
    void tick(int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i)
            viewMan->timerTick();
    }
    using InfoEditorRig::choose;
    // Chooses the item titled `title` of the menu the last press (or edit menu, `tag` kEditMenuTag) opened;
    // false when it has none.
    bool choose(const std::string& title, int32_t tag = 0) { return choose(control, title, tag); }

    RecordingModule* module = nullptr;
    std::map<std::string, int32_t> locals;
    AM_ViewControl* control = nullptr;

private:
    void declare(const ParamInfo& info, uint32_t extraFlags = 0) {
        locals[info.shortName] = module->declare(info, 0x4 | extraFlags);
    }
};
