#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/waves/AM_View_MultiOrder.h"
#include "AM_View/waves/AM_View_Multipoint.h"
#include "support/ViewManRig.h"

// The multi-point editor "MP" at 20, 20, 330 x 170 (its edit area 25, 25, 320 x 160) and, when asked, the
// wave order strip "MO" at 20, 200, 330 x 16 attached to it, over a real engine whose test module "Wave"
// holds the records "Curve" (0x204) and "Waves" (0x404), "Select" (continuous, 2 .. 20) and "Mode"
// (stepped 0 .. 4); read from a setup script into a window's view manager and taken out of edit mode.
constexpr float kMpX0 = 25;
constexpr float kMpY0 = 25;
constexpr float kMpWidth = 320;
constexpr float kMpHeight = 160;
constexpr float kMpSelectMinimum = 2;

struct MultiPointRig {
    explicit MultiPointRig(bool withStrip = false,
                           const MultiPointCurve& initial = AM_MultiPoint::makeDefaultCurve(),
                           bool stripAttached = true)
        : bridge(engine) {
        module = new RecordingModule(&engine, "Wave: Wave");
        curveLocal = module->declare(ParamInfo("Curve", "Curve", 0x204, 0, sizeof(MultiPointCurve), 0), 0x4);
        wavesLocal = module->declare(ParamInfo("Waves", "Waves", 0x404, 0, sizeof(MultiPointWaves), 0), 0x4);
        module->declare(ParamInfo("Select", "Select", 1, kMpSelectMinimum, 20, kMpSelectMinimum), 0x4);
        module->declareList(ParamInfo("Mode", "Mode", 0, 0, 4, 0),
                            {"cyclic", "open", "drawn", "drawn2", "other"}, 0x4);
        std::memcpy(module->cells[static_cast<std::size_t>(curveLocal)].data(), &initial, sizeof initial);
        std::string script =
            "CONTROL type='MultiPoint' name='MP' bounds='20 20 330 170' parent='editRootControl'\n"
            "PARAMETER control='MP' port='Curve' module='Wave' parameter='Curve'\n"
            "PARAMETER control='MP' port='Wavetables' module='Wave' parameter='Waves'\n"
            "PARAMETER control='MP' port='Select' module='Wave' parameter='Select'\n"
            "PARAMETER control='MP' port='Mode' module='Wave' parameter='Mode'\n";
        if (withStrip) {
            script += "CONTROL type='MultiOrder' name='MO' bounds='20 200 330 16' parent='editRootControl'\n";
            if (stripAttached) script += "PROPERTY control='MO' name='clientmultipoint' id='1' value='MP'\n";
        }
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        // Presses a second apart: two at one place are never taken for a double click.
        viewMan->setClock([this] { return clockMilliseconds += 1000; });
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        mp = dynamic_cast<AM_View_Multipoint*>(AM_GuiObject::findByName(viewMan->getRootControl(), "MP"));
        mo = dynamic_cast<AM_View_MultiOrder*>(AM_GuiObject::findByName(viewMan->getRootControl(), "MO"));
    }
    ~MultiPointRig() { viewMan.reset(); }

    void tick(int32_t count = 1) {
        for (int32_t i = 0; i < count; ++i)
            viewMan->timerTick();
    }
    int32_t id(const char* name) { return bridge.findParameter("Wave", name)->ParamID; }
    const MultiPointCurve& engineCurve() {
        return *static_cast<const MultiPointCurve*>(engine.getParameterValueComplex(id("Curve")));
    }
    const MultiPointWaves& engineWaves() {
        return *static_cast<const MultiPointWaves*>(engine.getParameterValueComplex(id("Waves")));
    }
    bool engineMatches() {
        return std::memcmp(&engineCurve(), &mp->getCurve(), sizeof(MultiPointCurve)) == 0 &&
               std::memcmp(&engineWaves(), &mp->getWaves(), sizeof(MultiPointWaves)) == 0;
    }
    // Sets a parameter as the engine's side would (every connected control hears it).
    void set(const char* name, float value) { bridge.view_setParameter(id(name), &value); }
    void setCurve(const MultiPointCurve& curve) {
        bridge.view_setParameter(id("Curve"), reinterpret_cast<const float*>(&curve));
    }
    void setWaves(const MultiPointWaves& waves) {
        bridge.view_setParameter(id("Waves"), reinterpret_cast<const float*>(&waves));
    }
    // The screen point of level y at x (0..1) in the edit area.
    static AM_Point at(float x, float y) { return {kMpX0 + x * kMpWidth, kMpY0 + (y + 1) / 2 * kMpHeight}; }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void dragFromTo(AM_Point from, AM_Point to, uint32_t modifiers = 0) {
        press(from, modifiers);
        drag(to);
        release(to);
    }
    // The texts of the menu last opened.
    std::vector<std::string> menuTexts() {
        std::vector<std::string> texts;
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (const AM_MenuEntry* entry = table.getEntry(i); entry != nullptr && entry->text != nullptr)
                texts.emplace_back(entry->text);
        return texts;
    }
    bool menuHas(const char* text) {
        for (const std::string& t : menuTexts())
            if (t == text) return true;
        return false;
    }
    bool choose(AM_ViewControl* control, const char* text) {
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (const AM_MenuEntry* entry = table.getEntry(i);
                entry != nullptr && entry->text != nullptr && std::string(entry->text) == text)
                return viewMan->handleMenuCommand(control, 0, 0, 0, entry);
        return false;
    }
    // The centre of tile i of the strip.
    AM_Point tile(int32_t i) {
        const AM_Rect& r = mo->getItemRect(i);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // Ticks until the tiles rest and every preview has been fetched.
    void settle() { tick(60); }

    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    int32_t curveLocal = 0;
    int32_t wavesLocal = 0;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_Multipoint* mp = nullptr;
    AM_View_MultiOrder* mo = nullptr;
    uint64_t clockMilliseconds = 0;
};
