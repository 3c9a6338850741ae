/*
 * Times the assigner's timer() alone, called directly rather than through the view manager's tick.
 * The rig declares the parameters and engages the modules first, because the skin text refers to
 * them by name, then reads the skin and sets the matrix values. It finds the assigner in the
 * control tree and lets it run once before any measurement. Redraw counts taken from the knobs
 * before and after the loop show whether a tick caused repaints.
 */
#include <benchmark/benchmark.h>
#include <cstdio>

#include <memory>
#include <string>

#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/modulation/AM_View_ModAssigner.h"
#include "support/MatrixEditor.h"

// The modulation assigner's tick over the largest matrix a skin has: 16 matrix modules whose 32 slots all
// follow one source, and 100 knobs on their 32 targets, all attached to the active assigner. Nothing
// changes between ticks: the goal is a few microseconds a tick and no repaint ("repaints" stays 0).
namespace {

constexpr int32_t kBenchMatrixModules = 16;
// Two destinations per matrix module, so each of the 32 slots gets a target of its own.
constexpr int32_t kBenchTargets = 2 * kBenchMatrixModules;
constexpr int32_t kBenchKnobs = 100;

struct AssignerBenchRig {
    AssignerBenchRig() : bridge(engine) {
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        for (int32_t i = 0; i < kBenchTargets; ++i) {
            const std::string name = "P" + std::to_string(i);
            knobs->declare(ParamInfo(name.c_str(), name.c_str(), ParamKind::Continuous, 0, 100, 50),
                           0x4 | kParamFlagAssignable);
        }
        // The range 0 to 3 covers the four entries. The value 1 written to each "Source" below is
        // the position of LFO1, the source named in the assigner's ModSource property.
        knobs->declareList(ParamInfo("Sel", "Sources", ParamKind::Integer, 0, 3, 0),
                           {"none", "LFO1", "ADSR1", "LFO2"});
        std::vector<AM_AudioObject*> modules{knobs};
        for (int32_t m = 1; m <= kBenchMatrixModules; ++m)
            modules.push_back(addMatrixModule(engine, ("MM" + std::to_string(m) + ": Matrix").c_str()));
        engine.engageWith(modules);
        viewMan = std::make_unique<SeamViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->initialize({0, 0, 1200, 600});
        bridge.createModulatorList(engine.findParameter("Knobs", "Sel"));
        std::string skin =
            "CONTROL type='ModAssigner' name='LFO' bounds='10 10 60 14' parent='editRootControl'\n"
            "PROPERTY control='LFO' name='ModSource' id='0' value='LFO1'\n";
        // Twenty knobs per row at a pitch of 50, which leaves 2 pixels between them. Knob 47 is
        // column 7, row 2, so it sits at 390, 140.
        for (int32_t k = 0; k < kBenchKnobs; ++k) {
            const std::string name = "K" + std::to_string(k);
            skin += "CONTROL type='Knob' name='" + name + "' bounds='" + std::to_string(40 + (k % 20) * 50) +
                    " " + std::to_string(40 + (k / 20) * 50) + " 48 48' parent='editRootControl'\n";
            // The targets are shared by wrapping round: knob 47 shows P15. With 100 knobs on 32
            // targets, P0 to P3 have four knobs and the others three.
            skin += "PARAMETER control='" + name + "' port='Knob Value' module='Knobs' parameter='P" +
                    std::to_string(k % kBenchTargets) + "' valuestring='generic'\n";
        }
        viewMan->readSetup(skin.c_str(), static_cast<int32_t>(skin.size()), false);
        viewMan->getRootControl()->setEditMode(false, true);
        // Module 3 drives P4 and P5, module 16 drives P30 and P31. A destination is stored as the
        // target's ParamID in a float, not as its index.
        for (int32_t m = 1; m <= kBenchMatrixModules; ++m) {
            const std::string module = "MM" + std::to_string(m);
            set(module, "Source", 1);
            set(module, "Dest1", static_cast<float>(target(2 * (m - 1))));
            set(module, "Dest2", static_cast<float>(target(2 * (m - 1) + 1)));
            set(module, "Depth1", 20);
            set(module, "Depth2", -20);
        }
        viewMan->timerTick();
        assigner =
            dynamic_cast<AM_View_ModAssigner*>(AM_GuiObject::findByName(viewMan->getRootControl(), "LFO"));
        // The announcement and a first timer call happen here so that their work stays out of the
        // measured loop.
        assigner->announceDestinations();
        assigner->timer();
    }
    ~AssignerBenchRig() { viewMan.reset(); }

    // The index must be from 0 to 31: the result of the lookup is used without a null check.
    int32_t target(int32_t i) {
        return engine.findParameter("Knobs", ("P" + std::to_string(i)).c_str())->ParamID;
    }
    void set(const std::string& module, const char* name, float v) {
        engine.setParameterValue(engine.findParameter(module.c_str(), name)->ParamID, v, false);
    }
    // Looks up all 100 knobs by name, so it is called only outside the timed loop. A name that is
    // not found adds nothing to the sum.
    int64_t redraws() {
        int64_t total = 0;
        char name[16];
        for (int32_t k = 0; k < kBenchKnobs; ++k) {
            std::snprintf(name, sizeof name, "K%d", static_cast<int>(k));
            if (auto* knob =
                    dynamic_cast<AM_View_Knob*>(AM_GuiObject::findByName(viewMan->getRootControl(), name)))
                total += knob->getRedrawCount();
        }
        return total;
    }

    PreferencesSupport support;
    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<SeamViewMan> viewMan;
    AM_View_ModAssigner* assigner = nullptr;
};

void BM_ModAssignerTick(benchmark::State& state) {
    AssignerBenchRig rig;
    const int64_t before = rig.redraws();
    for (auto _ : state)
        rig.assigner->timer();
    // Shows how many clients the assigner really had; a fast result with too few of them would say
    // nothing about the full matrix.
    state.counters["clients"] = rig.assigner->getNumClients();
    // A total over the whole run, not an average, so even one repaint among many ticks stays
    // visible.
    state.counters["repaints"] = static_cast<double>(rig.redraws() - before);
}
BENCHMARK(BM_ModAssignerTick);

} // namespace
