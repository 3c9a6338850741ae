/*
 * Times a rendering job run directly, the repaint of one cable in a full editor, the copy of that
 * cable's cached runs, and the worker thread at rest. The two editor benchmarks build their editor
 * from a written skin script, connect its cables through engine parameters and paint until the
 * renderings are cached, so that their timed loops start with that work done. AM_Wires::state()
 * and the worker behind AM_WireCache belong to the whole process, so set-up and tear-down reset
 * the one and wait for the other. The counters are read after the loops and tell whether a run
 * measured the intended case.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/cables/AM_View_WireIn.h"
#include "AM_View/cables/AM_WireCache.h"
#include "AM_View/cables/AM_WireGeometry.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "support/ControlRig.h"
#include "support/TempFolder.h"

// Patch cables. Goals: the worker's rendering of one shaded ("natural") cable whose ends are 400 pixels
// apart, at GUI scales 1 and 2 (the argument), for the record; with 50 shaded cables in an editor, the
// repaint of one cable from its cache (its rectangle through the editor's paint pass) well under 1 ms; an
// idle worker wakes up never (the counter "wakeups": the worker thread's context switches while it idles).
namespace {

// The job is filled by hand and run on this thread, so neither the queue nor a thread switch
// enters the time.
void BM_WireShadedJob(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    // computeWirePath gets a bare pointer and no size, so the buffer has room for the largest
    // path; only the first `count` points are valid afterwards.
    std::vector<vec2> path(AM_WireGeometry::kMaxPoints);
    const int32_t count = AM_WireGeometry::computeWirePath({20, 20}, {420, 20}, path.data());
    AM_WireCacheJob job;
    job.image = std::make_shared<AM_WireCacheImage>();
    job.path.assign(path.begin(), path.begin() + count);
    job.rect = AM_WireGeometry::pathBounds(path.data(), count, AM_WireGeometry::kRepaintMargin);
    const float colour[4] = {0.25f, 0.5f, 0.9f, 1};
    std::memcpy(job.colour, colour, sizeof colour);
    job.width = AM_Wires::strokeWidth(AM_Wires::kNatural);
    job.scale = scale;
    const float shading[4] = {0.05f, 0.35f, 0.35f, 0.18f};
    std::memcpy(job.shading, shading, sizeof shading);
    for (auto _ : state) {
        job.run();
        benchmark::DoNotOptimize(job.image->image.getRuns().data());
    }
    // Taken from the last run: the number of runs shows how much output the time paid for at this
    // scale.
    state.counters["runs"] = static_cast<double>(job.image->image.getRuns().size());
}
BENCHMARK(BM_WireShadedJob)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// `prefix` followed by `k` (appended, not concatenated: GCC 12 warns wrongly about a literal + string).
std::string wireBenchName(const char* prefix, int32_t k) {
    std::string name = prefix;
    name += std::to_string(k);
    return name;
}

// An editor of 50 shaded cables over 50 sources on an 800 x 600 plate; In0 is the boss.
class FiftyCables {
public:
    static constexpr int32_t kCables = 50;
    static constexpr int32_t kTextSize = 10240;

    FiftyCables() : bridge(engine) {
        // Starts from a fresh state, so that nothing set by an earlier benchmark carries over; the
        // weight is chosen before any control exists.
        AM_Wires::state() = {};
        AM_Wires::state().wireWeight = AM_Wires::kNatural;
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        // Entry 0 is "off" and entry k is "Sk", so the 51 texts match the parameter range 0 to 50.
        std::vector<AM_Name32> texts{"off"};
        for (int32_t k = 1; k <= kCables; ++k)
            texts.push_back(AM_Name32(wireBenchName("S", k).c_str()));
        for (int32_t k = 0; k < kCables; ++k) {
            const std::string name = wireBenchName("Cab", k);
            knobs->declareList(
                ParamInfo(name.c_str(), name.c_str(), ParamKind::Integer, 0, static_cast<float>(kCables), 0),
                texts, 0x4);
        }
        knobs->declare(ParamInfo("WSeq", "WireSequence", kParamTypeComplexText, 0, kTextSize, 0));
        knobs->declare(ParamInfo("WCol", "WireColorMap", kParamTypeComplexText, 0, kTextSize, 0));
        engine.engageWith({knobs});
        open();
        // The shift pairs each input with a source of its own and never yields 0, the "off" entry:
        // In0 gets 8, In42 gets 50 and In43 wraps round to 1.
        for (int32_t k = 0; k < kCables; ++k) {
            const std::string name = wireBenchName("Cab", k);
            // Every cable crosses the plate: source k on the left feeds an input on the right, shifted.
            auto value = static_cast<float>((k + 7) % kCables + 1);
            // The name must be one declared above, because the found parameter is dereferenced
            // directly.
            bridge.extern_setParameter(engine.findParameter("Knobs", name.c_str())->ParamID, &value, false);
            bridge.applyExternalChanges();
        }
        // Two rounds: the first paint asks for every rendering, the boss's timer shows the finished ones.
        for (int32_t round = 0; round < 2; ++round) {
            viewMan->redrawAll();
            viewMan->draw();
            // Has to stand between the paint and the timer call, which can only show renderings
            // that are already finished.
            AM_WireCache::waitIdle();
            input(0)->timer();
        }
        // Paints what the last timer call left to redraw, so that the timed loops do not pay for
        // it.
        viewMan->draw();
    }
    // The view manager holds a pointer to the bridge but is declared before it, so by default it
    // would be destroyed after it. The explicit reset makes it go first, while bridge, engine and
    // cable state still exist.
    ~FiftyCables() {
        viewMan.reset();
        AM_Wires::state() = {};
    }

    // Gives null for a control of another type too; the benchmarks test for that before they time
    // anything.
    AM_View_WireIn* input(int32_t k) {
        const std::string name = wireBenchName("In", k);
        return dynamic_cast<AM_View_WireIn*>(
            AM_GuiObject::findByName(viewMan->getRootControl(), name.c_str()));
    }

    std::unique_ptr<AM_AGG_ViewMan> viewMan;

private:
    void open() {
        std::string skin = "COLOUR name='WireC1' rgba='e04040ff'\nCOLOUR name='WireC2' rgba='40e040ff'\n"
                           "COLOUR name='WireC3' rgba='4040e0ff'\nCOLOUR name='WireC4' rgba='e0e040ff'\n"
                           "COLOUR name='WireC5' rgba='40e0e0ff'\nCOLOUR name='WireC6' rgba='e040e0ff'\n"
                           "COLOUR name='plate' rgba='303840ff'\n"
                           "CONTROL type='Pane' name='Plate' bounds='0 0 800 600' parent='root'\n"
                           "PROPERTY control='Plate' name='colours' id='0' value='plate'\n";
        char line[256];
        for (int32_t k = 0; k < kCables; ++k) {
            // The rows are 11 pixels apart for controls 10 high; the last one, k = 49, starts at
            // 549 and ends at 559, inside the plate's 600.
            const int32_t y = 10 + k * 11;
            // Sources count from 1 because value 0 means "off"; the inputs and their parameters
            // count from 0.
            std::snprintf(line, sizeof line,
                          "CONTROL type='Wire Out' name='Wire@%d' bounds='20 %d 10 10' parent='Plate'\n",
                          k + 1, y);
            skin += line;
            std::snprintf(line, sizeof line,
                          "CONTROL type='Wire In' name='In%d' bounds='760 %d 10 10' parent='Plate'\n", k, y);
            skin += line;
            std::snprintf(line, sizeof line,
                          "PARAMETER control='In%d' port='Wire Param' module='Knobs' parameter='Cab%d'\n", k,
                          k);
            skin += line;
        }
        skin += "PARAMETER control='In0' port='WireSeqText' module='Knobs' parameter='WSeq'\n"
                "PARAMETER control='In0' port='WireColourText' module='Knobs' parameter='WCol'\n";
        const std::filesystem::path file = folder / "Wires.txt";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the view manager is given its path.
        std::ofstream(file) << skin;
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathMainScript, file);
        viewMan->initialize({0, 0, 800, 600});
        viewMan->getRootControl()->setEditMode(false, true);
    }

    // The engine must stay declared before the bridge, which is constructed from it.
    TempFolder folder{"wires-bench"};
    TestAudioMan engine;
    RecordingBridge bridge;
};

void BM_WireRepaintOneOfFiftyFromCache(benchmark::State& state) {
    FiftyCables editor;
    // In25 reads source (25 + 7) % 50 + 1 = 33, so its cable runs from the row at y = 362 to the
    // row at y = 285.
    AM_View_WireIn* wire = editor.input(25);
    if (wire == nullptr || wire->getSource() == nullptr) {
        state.SkipWithError("the cable did not connect");
        return;
    }
    for (auto _ : state) {
        // Marked anew in each iteration, so that every paint pass has this rectangle to repaint.
        editor.viewMan->invalidateRect(wire->copyBounds());
        editor.viewMan->draw();
    }
    // The cache image is shared with the worker, so its fields are read under its mutex. The lock
    // is declared after the editor and is therefore released before the editor is destroyed.
    const std::scoped_lock hold(wire->getCacheImage()->mutex);
    state.counters["cached"] = wire->getCacheImage()->shown ? 1 : 0;
    // A count above 0 would mean that renderings were still waiting when the loop ended.
    state.counters["queued"] = AM_WireCache::countQueued();
}
BENCHMARK(BM_WireRepaintOneOfFiftyFromCache)->Unit(benchmark::kMicrosecond);

// The cable's own share of that repaint: its cached runs copied into the editor's context.
void BM_WireCopyOneOfFiftyFromCache(benchmark::State& state) {
    FiftyCables editor;
    AM_View_WireIn* wire = editor.input(25);
    AM_Context* context = editor.viewMan->getContext();
    if (wire == nullptr || wire->getSource() == nullptr || context == nullptr) {
        state.SkipWithError("the cable did not connect");
        return;
    }
    const AM_Rect area = wire->copyBounds();
    for (auto _ : state) {
        // Called directly, without a paint pass, so the plate and the other cables stay out of the
        // time; each copy lands on the pixels of the one before.
        wire->drawOverlay(context, area);
        benchmark::DoNotOptimize(context->getPixel32());
    }
    state.counters["queued"] = AM_WireCache::countQueued();
}
BENCHMARK(BM_WireCopyOneOfFiftyFromCache)->Unit(benchmark::kMicrosecond);

// The context switches of the thread named `name`, -1 when there is none.
long wireThreadContextSwitches(const char* name) {
    // Linux lists each thread of the process as a directory here, with its name in "comm" and its
    // counters in "status".
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::ifstream commFile(task.path() / "comm");
        std::getline(commFile, comm);
        if (comm != name) continue;
        std::ifstream status(task.path() / "status");
        long total = 0;
        for (std::string line; std::getline(status, line);) {
            long n = 0;
            // sscanf matches from the start of the line, so the first format does not also catch
            // the "nonvoluntary" line. Counts of 12 and 3 add up to 15.
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &n) == 1 ||
                std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &n) == 1)
                total += n;
        }
        return total;
    }
    return -1;
}

void BM_WireIdleWorkerWakeUps(benchmark::State& state) {
    // One job starts the worker; then it idles.
    AM_WireCacheJob job;
    job.image = std::make_shared<AM_WireCacheImage>();
    job.path = {{0, 0}, {10, 0}};
    // The path from (0, 0) to (10, 0) widened by 8 on each side: 10 + 16 = 26 wide and 0 + 16 = 16
    // high.
    job.rect = {-8, -8, 26, 16};
    AM_WireCache::submit(job);
    // The job must be finished before the first reading, or its own context switches would count
    // as wake-ups.
    AM_WireCache::waitIdle();
    const long before = wireThreadContextSwitches("wire paint");
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after = wireThreadContextSwitches("wire paint");
    // The counter is -1 when no thread of that name was found, which keeps a missing worker apart
    // from a quiet one.
    state.counters["wakeups"] = before < 0 ? -1 : static_cast<double>(after - before);
    // Stopped only after the second reading, since a thread that has ended is no longer listed.
    AM_WireCache::stopWorker();
}
// The loop only sleeps, so real time is measured, and the fixed two iterations keep the idle
// period at about one second.
BENCHMARK(BM_WireIdleWorkerWakeUps)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
