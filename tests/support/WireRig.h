#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/cables/AM_View_WireIn.h"
#include "AM_View/cables/AM_View_WireOut.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "support/ControlRig.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// The patch-cable fixture: an engine whose module "Knobs" has three cable parameters over the sources
// 1, 2 and 3 (the bridge's value texts; value 0 is no cable), a parameter reference and the two text
// parameters, and a real view manager that opens a skin of the test's own with the six cable colours,
// three sources and three inputs; InA is the boss. Extra lines of `more` join the skin before it opens. The
// process-wide cable display is reset to its initial state first, so tests do not see each other's choices.
// [GUI thread]
struct WireRig {
    // Room for the longest chain text the boss reads (10,000 characters).
    static constexpr int32_t kTextSize = 10240;
    static constexpr const char* kSkin = R"(COLOUR name='WireC1' rgba='e04040ff'
COLOUR name='WireC2' rgba='40e040ff'
COLOUR name='WireC3' rgba='4040e0ff'
COLOUR name='WireC4' rgba='e0e040ff'
COLOUR name='WireC5' rgba='40e0e0ff'
COLOUR name='WireC6' rgba='e040e0ff'
COLOUR name='plate' rgba='303840ff'
CONTROL type='Pane' name='Plate' bounds='0 0 400 300' parent='root'
PROPERTY control='Plate' name='colours' id='0' value='plate'
CONTROL type='Wire Out' name='Wire@1' bounds='20 20 24 24' parent='Plate'
CONTROL type='Wire Out' name='Wire@2' bounds='20 120 24 24' parent='Plate'
CONTROL type='Wire Out' name='Wire@3' bounds='20 220 24 24' parent='Plate'
CONTROL type='Wire In' name='InA' bounds='300 40 24 24' parent='Plate'
CONTROL type='Wire In' name='InB' bounds='300 140 24 24' parent='Plate'
CONTROL type='Wire In' name='InC' bounds='300 240 24 24' parent='Plate'
PARAMETER control='InA' port='Wire Param' module='Knobs' parameter='CabA'
PARAMETER control='InA' port='WireSeqText' module='Knobs' parameter='WSeq'
PARAMETER control='InA' port='WireColourText' module='Knobs' parameter='WCol'
PARAMETER control='InB' port='Wire Param' module='Knobs' parameter='CabB'
PARAMETER control='InC' port='Wire Param' module='Knobs' parameter='CabC'
)";

    explicit WireRig(const std::string& more = "", int32_t cableMaximum = 3,
                     const std::function<void(WireRig&)>& beforeOpening = {})
        : bridge(engine) {
        AM_Wires::state() = {};
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        std::vector<AM_Name32> texts{"off", "LFO", "Env", "Seq"};
        for (int32_t v = 4; v <= cableMaximum; ++v)
            texts.push_back(AM_Name32(("S" + std::to_string(v)).c_str()));
        for (const char* name : {"CabA", "CabB", "CabC"})
            knobs->declareList(
                ParamInfo(name, name, ParamKind::Integer, 0, static_cast<float>(cableMaximum), 0), texts,
                0x4);
        // A cable that names another parameter (-1 for none), for skins that bind an input to it.
        knobs->declare(ParamInfo("CabR", "CabRef", ParamKind::ParameterReference, -1, 3, 0));
        knobs->declare(ParamInfo("WSeq", "WireSequence", kParamTypeComplexText, 0, kTextSize, 0));
        knobs->declare(ParamInfo("WCol", "WireColorMap", kParamTypeComplexText, 0, kTextSize, 0));
        engine.engageWith({knobs});
        if (beforeOpening) beforeOpening(*this);
        open(more);
    }
    ~WireRig() { viewMan.reset(); }

    void open(const std::string& more) {
        const std::filesystem::path skin = folder / "Wires.txt";
        std::ofstream(skin) << kSkin << more;
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathMainScript, skin);
        viewMan->initialize({0, 0, 400, 300});
        viewMan->getRootControl()->setEditMode(false, true);
    }

    AM_View_WireIn* in(const char* name) {
        return dynamic_cast<AM_View_WireIn*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    AM_View_WireOut* out(const char* name) {
        return dynamic_cast<AM_View_WireOut*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    static AM_Point centre(const AM_ViewControl* c) {
        const AM_Rect& b = c->getBounds();
        return {b.x + b.width / 2, b.y + b.height / 2};
    }
    // A press on the control under `from`, two drag steps and a release, as the view manager hands them
    // on; the undo group of the gesture closes at the release.
    void drag(AM_Point from, AM_Point to, uint32_t modifiers = 0) {
        AM_ViewControl* pressed = viewMan->getRootControl()->getControlInPoint(from, false, nullptr);
        ASSERT_NE(pressed, nullptr);
        if (!pressed->handleMouseDown(from, modifiers)) return;
        pressed->handleMouseDrag(0, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        pressed->handleMouseDrag(0, to);
        pressed->handleMouseUp(to);
        viewMan->endUndo();
    }
    ParamInfo* parameter(const char* name) { return engine.findParameter("Knobs", name); }
    float cable(const char* name) { return engine.getParameterValue(parameter(name)->ParamID, false); }
    std::string text(const char* name) {
        const auto* data =
            static_cast<const char*>(engine.getParameterValueComplex(parameter(name)->ParamID));
        return data != nullptr ? std::string(data, strnlen(data, kTextSize)) : std::string();
    }
    // Sets a parameter as a host or a preset would, then lets the editor's tick show it.
    void setFromOutside(const char* name, float value) {
        bridge.extern_setParameter(parameter(name)->ParamID, &value, false);
        bridge.applyExternalChanges();
    }
    void setTextInEngine(const char* name, const std::string& value) {
        std::vector<char> block(kTextSize, '\0');
        std::memcpy(block.data(), value.data(), std::min(value.size(), block.size() - 1));
        engine.setParameterValueComplex(parameter(name)->ParamID, block.data(), kTextSize);
    }

    TempFolder folder{"wires"};
    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
};
