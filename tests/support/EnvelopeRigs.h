#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/envelopes/AM_View_MultiStage.h"
#include "AM_View/envelopes/AM_View_SegmentEnvelope.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/ViewManRig.h"

// The envelope editors over a real engine whose test module holds their records (and the multi-stage
// editor's phase meters), read from a setup script into a window's view manager and taken out of edit mode.

// The editor at 20, 20, 266 x 228: the envelope area is 25, 32, 256 x 200, 16 pixels per time unit.
constexpr float kMsX0 = 25;
constexpr float kMsY0 = 32;
constexpr float kMsHeight = 200;
constexpr float kMsUnit = 16;

// A drag-tool icon of 20 x 12.
class MultiStageTestIcon : public AM_Graphic {
public:
    MultiStageTestIcon() : AM_Graphic(nullptr, 0) {
        setWidth(20);
        setHeight(12);
    }
    void draw(AM_Context&, const AM_Rect&, float, float, float, const AM_Colour*, const AM_Colour*) override {
    }
};

// A real engine with the module "Env": records "M1" .. "M8" (0x504, `recordBytes` each, filled with
// `initial`) on the envelope ports and meters "P1" .. "P8" on the phase ports, the editor read from a script
// (`extra` lines added), out of edit mode. `connected` envelopes are connected.
struct MultiStageRig {
    explicit MultiStageRig(const MsegEnvelope& initial = AM_Mseg::makeDefault(), int32_t connected = 8,
                           const std::string& extra = "", float recordBytes = sizeof(MsegEnvelope))
        : bridge(engine) {
        module = new RecordingModule(&engine, "Env: Env");
        std::string script =
            "CONTROL type='MultiStage' name='Env' bounds='20 20 266 228' parent='editRootControl'\n";
        // Names are built piece by piece: GCC 12 misreads a literal added to a temporary string.
        for (int32_t e = 0; e < AM_View_MultiStage::kEnvelopes; ++e) {
            char record[8];
            char phase[8];
            std::snprintf(record, sizeof record, "M%d", e + 1);
            std::snprintf(phase, sizeof phase, "P%d", e + 1);
            records[e] = module->declare(ParamInfo(record, record, 0x504, 0, recordBytes, 0), 0x4);
            phases[e] = module->declare(ParamInfo(phase, phase, 3, 0, 128, 0), 0x4);
            std::memcpy(module->cells[records[e]].data(), &initial,
                        std::min(sizeof initial, module->cells[records[e]].size()));
            if (e >= connected) continue;
            char lines[160];
            std::snprintf(lines, sizeof lines,
                          "PARAMETER control='Env' port='MSEG%d' module='Env' parameter='%s'\n"
                          "PARAMETER control='Env' port='Phase%d' module='Env' parameter='%s'\n",
                          e + 1, record, e + 1, phase);
            script += lines;
        }
        script += extra;
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        // Presses a second apart: two at one place are never taken for a double click.
        viewMan->setClock([this] { return clockMilliseconds += 1000; });
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        env = dynamic_cast<AM_View_MultiStage*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Env"));
        tick();
    }
    ~MultiStageRig() { viewMan.reset(); }

    void tick() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
    }
    const MsegEnvelope& engineRecord(int32_t e) {
        return *static_cast<const MsegEnvelope*>(engine.getParameterValueComplex(recordId(e)));
    }
    int32_t recordId(int32_t e) {
        char name[16];
        std::snprintf(name, sizeof name, "M%d", e + 1);
        return bridge.findParameter("Env", name)->ParamID;
    }
    bool engineMatches(int32_t e) {
        return std::memcmp(&engineRecord(e), &env->getEnvelope(e), sizeof(MsegEnvelope)) == 0;
    }
    void setPhase(int32_t e, float value) {
        std::memcpy(module->cells[phases[e]].data(), &value, sizeof value);
    }
    static AM_Point at(float time, float level) {
        return {kMsX0 + time * kMsUnit, kMsY0 + kMsHeight - level * kMsHeight};
    }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void click(AM_Point p, uint32_t modifiers = 0) {
        press(p, modifiers);
        release(p);
    }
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
    bool choose(const char* text) {
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (const AM_MenuEntry* entry = table.getEntry(i);
                entry != nullptr && entry->text != nullptr && std::string(entry->text) == text)
                return viewMan->handleMenuCommand(env, 0, 0, 0, entry);
        return false;
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    int32_t records[AM_View_MultiStage::kEnvelopes] = {};
    int32_t phases[AM_View_MultiStage::kEnvelopes] = {};
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_MultiStage* env = nullptr;
    uint64_t clockMilliseconds = 0;
};

constexpr int32_t kSegmentProbeTypes[] = {0};
const AM_ViewControl_PortDescription kSegmentProbePort{0, "Value", 1, kSegmentProbeTypes};

// A button of the tests on a listener port: it keeps the last value it was shown.
class SegmentEnvelopeProbe : public AM_ViewControl {
public:
    SegmentEnvelopeProbe(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
        setup({.numPorts = 1, .ports = &kSegmentProbePort});
    }
    const char* getTypeName() const override { return "SegmentEnvelopeProbe"; }
    void setParameterValue(int32_t port, const float* value) override {
        if (value != nullptr) last = *value;
        AM_ViewControl::setParameterValue(port, value);
    }
    // A press: the value goes to the listeners.
    void pressWith(float value) { setValueFromUser(0, &value); }
    float last = -1;
};

// The envelope "SE" at 20, 20, 256 x 64 (8 pixels per step) on the record "Rec" of the module "Seg", in
// `profile`, with the magnifier "Mag" at 20, 100 when `magnified`, and three probes bound to the listener
// ports.
struct SegmentEnvelopeRig {
    explicit SegmentEnvelopeRig(int32_t profile = 2, bool magnified = false,
                                const SegmentEnvelopeRecord& initial = AM_SegmentShape::makeDefault(),
                                const std::string& extra = "")
        : bridge(engine) {
        module = new RecordingModule(&engine, "Seg: Seg");
        recordLocal = module->declare(ParamInfo("Rec", "Rec", 4, 0, sizeof(SegmentEnvelopeRecord), 0), 0x4);
        std::memcpy(module->cells[recordLocal].data(), &initial, sizeof initial);
        std::string script =
            "CONTROL type='SegmentEnvelope' name='SE' bounds='20 20 256 64' parent='editRootControl'\n"
            "PARAMETER control='SE' port='Envelope' module='Seg' parameter='Rec'\n"
            "PROPERTY control='SE' name='usage profile' id='0' value='";
        script += static_cast<char>('0' + profile);
        script += "'\n";
        if (magnified)
            script +=
                "CONTROL type='SegmentEnvelope' name='Mag' bounds='20 100 256 64' parent='editRootControl'\n"
                "PROPERTY control='SE' name='magnifier' id='0' value='Mag'\n";
        script += extra;
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        viewMan->setClock([this] { return clockMilliseconds += 1000; });
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        se = find<AM_View_SegmentEnvelope>("SE");
        mag = find<AM_View_SegmentEnvelope>("Mag");
        for (int32_t i = 0; i < 3; ++i) {
            button[i] =
                new SegmentEnvelopeProbe(viewMan.get(), {300 + 50.0f * static_cast<float>(i), 20, 40, 40});
            viewMan->getRootControl()->addChildControl(button[i], kAllLayers, false);
            se->setListener(i, button[i]->getPortRecord(0));
        }
    }
    ~SegmentEnvelopeRig() { viewMan.reset(); }

    template <class T> T* find(const char* name) {
        return dynamic_cast<T*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    const SegmentEnvelopeRecord& engineRecord() {
        return *static_cast<const SegmentEnvelopeRecord*>(
            engine.getParameterValueComplex(bridge.findParameter("Seg", "Rec")->ParamID));
    }
    bool engineMatches() {
        return std::memcmp(&engineRecord(), &se->getRecord(), sizeof(SegmentEnvelopeRecord)) == 0;
    }
    void wheel(AM_Point p, int32_t step, uint32_t modifiers = 0) {
        viewMan->handleMouseWheel(p, modifiers, step);
    }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    float buttonValue(int32_t i) { return button[i]->last; }

    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    int32_t recordLocal = 0;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_SegmentEnvelope* se = nullptr;
    AM_View_SegmentEnvelope* mag = nullptr;
    SegmentEnvelopeProbe* button[3] = {};
    uint64_t clockMilliseconds = 0;
};
