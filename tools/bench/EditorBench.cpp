// The product's editor as a host shows it, in a window under an X server the benchmark starts: our skin
// and its fonts, read from a data folder laid out as an installation has it.
// - Opening: the built VST3 bundle's view, from the host's first size question (which reads the skin)
//   through attached to the first frame presented, at content scales 1 and 2; the counters split the two.
// - Over an engaged engine of the product in this process: a full repaint and present at 1x and 2x, one
//   knob changed by the host (tick and present), ten parameters of host automation per tick, and one host
//   timer call on the open editor with nothing changing: with the editor's preset library its own, held by
//   another object (as another process's editor holds it), and held elsewhere without the shared change
//   generation (each tick then asks the database, as every tick did before the generation).
// - Idle: the bundle's open editor with nothing changing, the host's timer at 40 calls a second, in
//   repeats of five seconds closed then five seconds open (once the preset library's first scan has ended):
//   the CPU time the editor adds to the whole process, as mean and spread over the repeats, and that of the
//   plug-in's own timer thread, with the number of times that thread woke.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/host/AM_EditorBase.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "platform/posix/TimerService.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/TempHome.h"
#include "support/XvfbServer.h"
#ifdef WENDELGRAM_VST3_BUNDLE
#include "support/Vst3TestHost.h"
#endif

namespace {

// One X server and one host window for every benchmark of the run.
struct EditorBenchDisplay {
    XvfbServer server;
    std::unique_ptr<X11TestHost> host;
    EditorBenchDisplay() {
        if (server.running()) host = std::make_unique<X11TestHost>(2500, 1300);
    }
};

EditorBenchDisplay& editorBenchDisplay() {
    static EditorBenchDisplay instance;
    return instance;
}

// The bridge of an editor over the product's engine, without a host to tell of edits.
class EditorBenchBridge : public AM_View_Interface {
public:
    explicit EditorBenchBridge(AM_AudioMan& engine) : engine(engine) {}
    AM_AudioMan* getAudioMan() const override { return &engine; }

private:
    AM_AudioMan& engine;
};

// A home of its own with the product's data folder (skin, images, fonts) beside the library, an engaged
// engine of the product at 48 kHz, and the editor open over it at `scale`.
struct ProductEditor {
    // `beforeOpen` is given the home and the data folder before anything opens the preset library.
    explicit ProductEditor(
        float scale,
        const std::function<void(const TempHome&, const std::filesystem::path&)>& beforeOpen = {})
        : engine(Wendelgram_AudioMan::kPluginID), bridge(engine) {
        const std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
        std::filesystem::copy(WENDELGRAM_DATA_DIR, data, std::filesystem::copy_options::recursive);
        std::filesystem::copy(WENDELGRAM_FONTS_DIR, data / "Fonts");
        if (beforeOpen) beforeOpen(home, data);
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Editor Bench");
        engine.setPluginAPI("VST3");
        engine.engage();
        storeSampleRateDouble(*engine.getRenderContext(), 48000.0);
        engine.reset();
        editor.setContentScale(scale);
        opened = editorBenchDisplay().host && editor.open(editorBenchDisplay().host->window, &bridge);
    }
    ~ProductEditor() { editor.close(); }

    // The internal index of the parameter `name` of the delay.
    int32_t delayParameter(const char* name) { return engine.getParameterIndex("Delay", name); }
    // Sets a parameter's normalised value as a host's automation does.
    void automate(int32_t index, float normalized) {
        engine.setParameterNormalized(index, normalized, false);
    }

    TempHome home;
    Wendelgram_AudioMan engine;
    EditorBenchBridge bridge;
    AM_EditorBase editor;
    bool opened = false;
};

bool skipWithoutEditor(benchmark::State& state, const ProductEditor& product) {
    if (!editorBenchDisplay().host) {
        state.SkipWithError("no X server");
        return true;
    }
    if (!product.opened || product.editor.getViewMan()->getMissingResourcesLabel() != nullptr) {
        state.SkipWithError("the product's skin did not open");
        return true;
    }
    return false;
}

// Argument: the content scale in percent.
void BM_EditorFullRepaintAndPresent(benchmark::State& state) {
    ProductEditor product(static_cast<float>(state.range(0)) / 100.0f);
    if (skipWithoutEditor(state, product)) return;
    AM_EditorBase& editor = product.editor;
    for (auto _ : state) {
        editor.getViewMan()->redrawAll();
        editor.getWindow()->forceTick();
    }
    int32_t width = 0, height = 0;
    editor.getSize(width, height);
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["sharedMemory"] = editor.getWindow()->usesSharedMemory() ? 1 : 0;
}
BENCHMARK(BM_EditorFullRepaintAndPresent)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// One knob's parameter set by the host, then the tick that shows it and its present.
void BM_EditorOneKnobTickAndPresent(benchmark::State& state) {
    ProductEditor product(static_cast<float>(state.range(0)) / 100.0f);
    if (skipWithoutEditor(state, product)) return;
    const int32_t mix = product.delayParameter("Mix");
    const int64_t paintsBefore = product.editor.getViewMan()->getPaintCount();
    float value = 0.25f;
    for (auto _ : state) {
        value = value == 0.25f ? 0.75f : 0.25f;
        product.automate(mix, value);
        product.editor.getWindow()->forceTick();
    }
    state.counters["paintsPerTick"] =
        benchmark::Counter(static_cast<double>(product.editor.getViewMan()->getPaintCount() - paintsBefore),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EditorOneKnobTickAndPresent)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// Ten parameters of the face moved by the host's automation between two ticks.
void BM_EditorTenAutomatedParametersPerTick(benchmark::State& state) {
    ProductEditor product(static_cast<float>(state.range(0)) / 100.0f);
    if (skipWithoutEditor(state, product)) return;
    std::vector<int32_t> automated;
    for (const char* name :
         {"InG", "TapL", "TapR", "Regen", "Bright", "Sat", "Colour", "Mix", "Width", "OutG"})
        automated.push_back(product.delayParameter(name));
    float value = 0.25f;
    for (auto _ : state) {
        value = value == 0.25f ? 0.75f : 0.25f;
        for (const int32_t index : automated)
            product.automate(index, value);
        product.editor.getWindow()->forceTick();
    }
}
BENCHMARK(BM_EditorTenAutomatedParametersPerTick)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The preset library of a data folder opened, scanned and held by an object of its own, as another
// process's editor holds it (its database where the plug-in keeps it, in the user's content folder); with
// `withoutGeneration` the shared change generation's file cannot be mapped (a folder stands in its place).
struct LibraryHeldElsewhere {
    void open(const TempHome& home, const std::filesystem::path& data, bool withoutGeneration) {
        const std::filesystem::path file = home.place(data, "PresetDatabase/Wendelgram_Presets.presetsdb");
        std::filesystem::create_directories(file.parent_path());
        if (withoutGeneration) std::filesystem::create_directories(file.string() + ".changes");
        holder = AM_Presets::Database::create(file);
        holder->getImpl().open(data / "Data" / "Wendelgram_Presets.tags", data / "Data" / "Wendelgram.nksmap",
                               {});
        for (int i = 0; i < 6000 && holder->getImpl().getState() != AM_Presets::DatabaseState::ready; ++i) {
            holder->getImpl().onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::shared_ptr<AM_Presets::Database> holder;
};

// One call of the host's timer on an open editor with nothing changing, each call a tick period of the
// editor (its clock moves one period a call; most of those ticks are left out): what an idle open editor
// costs its host per call. Argument:
// 0 the editor's preset library is its own; 1 another object holds it; 2 another object holds it and
// there is no shared change generation.
void BM_EditorIdleHostCall(benchmark::State& state) {
    LibraryHeldElsewhere elsewhere;
    const auto holdLibrary = [&](const TempHome& home, const std::filesystem::path& data) {
        if (state.range(0) != 0) elsewhere.open(home, data, state.range(0) == 2);
    };
    ProductEditor product(1.0f, holdLibrary);
    if (skipWithoutEditor(state, product)) return;
    AM_WindowsWindow* window = product.editor.getWindow();
    AM_WindowsWindow::TimePoint now = std::chrono::steady_clock::now();
    window->setClock([&now] { return now; });
    // The exposure's delayed full redraw comes and goes.
    for (int i = 0; i < 20; ++i, now += AM_WindowsWindow::kTickPeriod)
        product.editor.idle();
    const int64_t paints = product.editor.getViewMan()->getPaintCount();
    const int64_t quiet = window->getQuietTickCount();
    for (auto _ : state) {
        now += AM_WindowsWindow::kTickPeriod;
        product.editor.idle();
    }
    state.counters["paints"] = static_cast<double>(product.editor.getViewMan()->getPaintCount() - paints);
    // The share of the calls whose tick had nothing to do and was left out.
    state.counters["left out"] = benchmark::Counter(static_cast<double>(window->getQuietTickCount() - quiet),
                                                    benchmark::Counter::kAvgIterations);
    if (state.range(0) != 0 && (elsewhere.holder == nullptr || !elsewhere.holder->getImpl().holdsLock()))
        state.SkipWithError("the library was not held elsewhere");
}
BENCHMARK(BM_EditorIdleHostCall)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

#ifdef WENDELGRAM_VST3_BUNDLE

// The process's CPU time, every thread's and the ended ones' included, from the kernel's CPU-time clock of
// the process: nanoseconds, where the resource usage's split into user and system time is estimated from
// clock ticks and may move a phase's figure by a few milliseconds.
double editorBenchCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The run time (seconds) and the voluntary context switches (each one a sleep, so the next run is a
// wake-up) of the process's thread named `name`; zeros when there is none.
struct ThreadUse {
    double seconds = 0;
    long wakeUps = 0;
};
// Calls `visit` with the /proc folder of each of the process's threads named `name` (the kernel keeps 15
// characters of a name).
template <typename Visit> void visitThreads(const std::string& name, Visit visit) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) visit(task.path());
    }
}

bool hasThread(const std::string& name) {
    bool found = false;
    visitThreads(name, [&found](const std::filesystem::path&) { found = true; });
    return found;
}

ThreadUse threadUse(const std::string& name) {
    ThreadUse use;
    visitThreads(name, [&use](const std::filesystem::path& task) {
        unsigned long long runNanoseconds = 0;
        std::ifstream(task / "schedstat") >> runNanoseconds;
        use.seconds += static_cast<double>(runNanoseconds) * 1e-9;
        std::ifstream status(task / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) use.wakeUps += std::stol(line.substr(24));
    });
    return use;
}

// The bundle the benchmarks load: the build's, or the one WENDELGRAM_BENCH_VST3_BUNDLE names (a copy of an
// earlier build, to compare two builds in one run).
std::string benchBundlePath() {
    const char* other = std::getenv("WENDELGRAM_BENCH_VST3_BUNDLE");
    return other != nullptr && other[0] != '\0' ? other : WENDELGRAM_VST3_BUNDLE;
}

// The built bundle loaded as a host loads it, one initialised instance and its view, in a home of its own.
struct BundleEditor {
    BundleEditor() {
        component = bundle.createComponent();
        if (component == nullptr || component->initialize(&application) != vst3::kResultOk) return;
        controller = vst3test::query<vst3::IEditController>(component, vst3::kIEditControllerIid);
    }
    ~BundleEditor() {
        if (controller != nullptr) controller->release();
        if (component != nullptr) {
            component->terminate();
            component->release();
        }
    }
    // A view at `scale`, set to the host's frame; null when there is none.
    vst3::IPlugView* createView(float scale) {
        vst3::IPlugView* view = controller != nullptr ? controller->createView("editor") : nullptr;
        if (view == nullptr) return nullptr;
        auto* scaling =
            vst3test::query<vst3::IPlugViewContentScaleSupport>(view, vst3::kIPlugViewContentScaleSupportIid);
        if (scaling != nullptr) {
            scaling->setContentScaleFactor(scale);
            scaling->release();
        }
        view->setFrame(&frame);
        return view;
    }
    bool attach(vst3::IPlugView* view) {
        return view->attached(reinterpret_cast<void*>(editorBenchDisplay().host->window),
                              vst3::kPlatformTypeX11EmbedWindowID) == vst3::kResultOk;
    }

    TempHome home;
    vst3test::LoadedBundle bundle{benchBundlePath()};
    vst3test::HostApplication application;
    vst3test::PlugFrame frame;
    vst3::IComponent* component = nullptr;
    vst3::IEditController* controller = nullptr;
};

// Argument: the content scale in percent. Each iteration: the host's first getSize (the skin is read),
// then attached, which ends with the first frame presented; "sizeMs" and "attachedMs" are the two parts.
void BM_Vst3EditorOpenToFirstFrame(benchmark::State& state) {
    if (!editorBenchDisplay().host) return state.SkipWithError("no X server");
    BundleEditor bundle;
    if (bundle.controller == nullptr) return state.SkipWithError("the bundle does not load");
    using Clock = std::chrono::steady_clock;
    double sizeSeconds = 0, attachedSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vst3::IPlugView* view = bundle.createView(static_cast<float>(state.range(0)) / 100.0f);
        if (view == nullptr) return state.SkipWithError("no view");
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        vst3::ViewRect rect;
        view->getSize(&rect);
        const Clock::time_point sized = Clock::now();
        const bool attached = bundle.attach(view);
        attachedSeconds += std::chrono::duration<double>(Clock::now() - sized).count();
        sizeSeconds += std::chrono::duration<double>(sized - start).count();
        state.PauseTiming();
        view->removed();
        view->release();
        if (!attached) return state.SkipWithError("attached failed");
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["sizeMs"] = sizeSeconds * 1000.0 / iterations;
    state.counters["attachedMs"] = attachedSeconds * 1000.0 / iterations;
}
BENCHMARK(BM_Vst3EditorOpenToFirstFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The mean, the smallest, the largest and the standard deviation of `values` (not empty).
struct Spread {
    explicit Spread(const std::vector<double>& values) {
        min = max = values.front();
        for (const double value : values) {
            mean += value / static_cast<double>(values.size());
            min = std::min(min, value);
            max = std::max(max, value);
        }
        for (const double value : values)
            deviation += (value - mean) * (value - mean) / static_cast<double>(values.size());
        deviation = std::sqrt(deviation);
    }
    double mean = 0, min = 0, max = 0, deviation = 0;
};

// The bundle's editor with nothing changing, the host's timer at 40 calls a second (the run loop's turn
// also hands the readable X connection over). Each repeat measures the process's CPU time over five seconds
// of the host's loop without the editor (after a second that no phase counts), then opens it, lets the
// exposure's delayed redraw come and go, and measures five seconds more with it open: closed and open
// alternate, so that a change of the machine's load meets both alike, and many short pairs spread the
// figure less than a few long ones. The CPU time is the process's CPU-time clock, in nanoseconds.
// Argument: the number of repeats (ten: about two minutes). The counters are percent of one core: the
// editor's addition (open minus closed of the same repeat) as mean, smallest, largest, standard deviation
// and standard error of the mean (the deviation over the square root of the repeats), the means open and
// closed, and the plug-in's own timer thread over the open intervals with its wake-ups a second. Pin the run
// to one core (taskset) for figures that compare.
void BM_Vst3EditorIdleFiveSeconds(benchmark::State& state) {
    if (!editorBenchDisplay().host) return state.SkipWithError("no X server");
    BundleEditor bundle;
    if (bundle.controller == nullptr) return state.SkipWithError("the bundle does not load");
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kHostTimer{25};
    constexpr double kSeconds = 5.0;
    const auto turnFor = [&](int turns) {
        for (int i = 0; i < turns; ++i) {
            bundle.frame.turn();
            std::this_thread::sleep_for(kHostTimer);
        }
    };
    // The process's CPU time over five seconds of the host's loop.
    const auto loopSeconds = [&] {
        const double start = editorBenchCpuSeconds();
        const Clock::time_point end =
            Clock::now() + std::chrono::milliseconds(static_cast<int>(kSeconds * 1000));
        for (Clock::time_point next = Clock::now(); next < end; next += kHostTimer) {
            bundle.frame.turn();
            std::this_thread::sleep_until(next + kHostTimer);
        }
        return editorBenchCpuSeconds() - start;
    };
    std::vector<double> closed, open, added;
    ThreadUse timer;
    for (auto _ : state) {
        for (int64_t repeat = 0; repeat < state.range(0); ++repeat) {
            // What the loaded plug-in or the closed editor leaves to finish (threads ending, deferred
            // releases) is no closed phase's.
            turnFor(40);
            closed.push_back(loopSeconds() / kSeconds * 100.0);
            vst3::IPlugView* view = bundle.createView(1.0f);
            if (view == nullptr || !bundle.attach(view))
                return state.SkipWithError("the editor did not open");
            // The preset library's first scan after opening runs at idle priority: on a busy machine it can
            // outlast the settling second below, and its work is not the idle editor's. At most 20 seconds.
            for (int i = 0; i < 800 && hasThread("zivo preset sca"); ++i)
                turnFor(1);
            turnFor(40);
            const ThreadUse timerBefore = threadUse("AM_TimerService");
            open.push_back(loopSeconds() / kSeconds * 100.0);
            const ThreadUse timerAfter = threadUse("AM_TimerService");
            timer.seconds += timerAfter.seconds - timerBefore.seconds;
            timer.wakeUps += timerAfter.wakeUps - timerBefore.wakeUps;
            added.push_back(open.back() - closed.back());
            view->removed();
            view->release();
        }
    }
    if (added.empty()) return state.SkipWithError("no repeats");
    const Spread editor(added);
    const double openSeconds = kSeconds * static_cast<double>(added.size());
    state.counters["addedPercentMean"] = editor.mean;
    state.counters["addedPercentMin"] = editor.min;
    state.counters["addedPercentMax"] = editor.max;
    state.counters["addedPercentStddev"] = editor.deviation;
    state.counters["addedPercentErrorOfMean"] =
        editor.deviation / std::sqrt(static_cast<double>(added.size()));
    state.counters["openPercentMean"] = Spread(open).mean;
    state.counters["closedPercentMean"] = Spread(closed).mean;
    state.counters["timerThreadPercent"] = timer.seconds / openSeconds * 100.0;
    state.counters["timerThreadWakeUpsPerSecond"] = static_cast<double>(timer.wakeUps) / openSeconds;
}
BENCHMARK(BM_Vst3EditorIdleFiveSeconds)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

#endif

} // namespace
