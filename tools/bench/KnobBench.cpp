#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/man/AM_AGG_ViewMan.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ControlRig.h"

// One knob changed by the host: the tick shows the new value and repaints that knob's rectangle only, in an
// editor of 1200 x 600 with a hundred knobs, each connected to its own parameter over a real engine. The goal
// is well under 1 ms per tick. The time per iteration is per tick.
namespace {

struct KnobEditor {
    static constexpr int kKnobs = 100;

    KnobEditor() : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        std::string script;
        for (int i = 0; i < kKnobs; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "P%d", i);
            module->declare(ParamInfo(name, name, ParamKind::Continuous, 0, 100, 50), 0x4);
            char lines[256];
            std::snprintf(lines, sizeof lines,
                          "CONTROL type='Knob' name='k%d' bounds='%d %d 48 48' parent='editRootControl'\n"
                          "PARAMETER control='k%d' port='Knob Value' module='Knobs' parameter='%s'\n",
                          i, i % 20 * 60, i / 20 * 120, i, name);
            script += lines;
        }
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->initialize({0, 0, 1200, 600});
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        // Past the fifth tick, which applies the GUI scale once more.
        for (int i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
        id = bridge.findParameter("Knobs", "P47")->ParamID;
    }
    ~KnobEditor() { viewMan.reset(); }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    int32_t id = 0;
};

void BM_OneKnobChangedTick(benchmark::State& state) {
    KnobEditor editor;
    float value = 0;
    for (auto _ : state) {
        value = value >= 100 ? 0 : value + 1;
        editor.engine.setParameterValue(editor.id, value, false);
        editor.bridge.extern_setParameter(editor.id, &value, false);
        editor.viewMan->timerTick();
    }
}
BENCHMARK(BM_OneKnobChangedTick)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The product's skin over the product's engine, past the ticks that apply the GUI scale again.
struct ProductSkinEditor {
    explicit ProductSkinEditor(float scale) : engine(Wendelgram_AudioMan::kPluginID), bridge(engine) {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.engage();
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        const std::filesystem::path data(WENDELGRAM_DATA_DIR);
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_FONTS_DIR);
        viewMan->initialize({0, 0, 1200, 600});
        viewMan->setGuiScale(scale);
        for (int i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
        id = engine.getParameterIndex("Delay", "Regen");
    }
    ~ProductSkinEditor() { viewMan.reset(); }

    Wendelgram_AudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    int32_t id = 0;
};

// The host moves "Regeneration" on our skin: the tick repaints that knob over its rounded panel. The
// argument is the GUI scale in percent.
void BM_ProductSkinOneKnobTick(benchmark::State& state) {
    ProductSkinEditor editor(static_cast<float>(state.range(0)) / 100.0f);
    float value = 0;
    for (auto _ : state) {
        value = value >= 100 ? 0 : value + 1;
        editor.engine.setParameterValue(editor.id, value, false);
        editor.bridge.extern_setParameter(editor.id, &value, false);
        editor.viewMan->timerTick();
    }
}
BENCHMARK(BM_ProductSkinOneKnobTick)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
