#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Vst3TestHost.h"

// What an instance costs a host that loads the built VST3 bundle: each iteration creates one instance and
// takes it through initialize, setupProcessing (48 kHz, 512 frames) and setActive, which is the time
// measured (CPU time of the whole process, so that work on other threads counts too). Then, untimed, it
// starts processing and renders one block of silence, as a host does before the first note. All instances
// stay alive until the end, so that the growth of the resident memory over the run is what that many
// instances hold. Counters: "cpu_ms" per instance, "active_MiB" resident per instance after setActive and
// "played_MiB" after the first block, and "total_MiB" for all the run's instances at once.
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMiB() {
    long total = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0.0;
    const int read = std::fscanf(statm, "%ld %ld", &total, &resident);
    std::fclose(statm);
    if (read != 2) return 0.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One instance with the host objects it holds on to.
struct Instance {
    explicit Instance(vst3test::LoadedBundle& bundle) {
        component = bundle.createComponent();
        processor = vst3test::query<vst3::IAudioProcessor>(component, vst3::kIAudioProcessorIid);
    }
    ~Instance() {
        if (processor != nullptr) {
            processor->setProcessing(0);
            processor->release();
        }
        if (component != nullptr) {
            component->setActive(0);
            component->terminate();
            component->release();
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool activate() {
        if (component == nullptr || processor == nullptr) return false;
        if (component->initialize(&host) != vst3::kResultOk) return false;
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, kRate};
        if (processor->setupProcessing(setup) != vst3::kResultOk) return false;
        return component->setActive(1) == vst3::kResultOk;
    }

    bool playOneBlock() {
        processor->setProcessing(1);
        return processor->process(block.data) == vst3::kResultOk;
    }

    vst3test::HostApplication host;
    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3test::StereoBlock block{kBlock};
};

void instance(benchmark::State& state) {
    vst3test::LoadedBundle bundle(WENDELGRAM_VST3_BUNDLE);
    if (bundle.factory == nullptr) {
        state.SkipWithError("the bundle does not load");
        return;
    }
    std::vector<std::unique_ptr<Instance>> instances;
    double cpu = 0.0;
    double activeGrowth = 0.0;
    const double start = residentMiB();
    for (auto _ : state) {
        auto next = std::make_unique<Instance>(bundle);
        const double before = residentMiB();
        const double cpuBefore = processCpuSeconds();
        const bool active = next->activate();
        cpu += processCpuSeconds() - cpuBefore;
        activeGrowth += residentMiB() - before;
        state.PauseTiming();
        if (!active || !next->playOneBlock()) {
            state.SkipWithError("the instance does not start");
            break;
        }
        instances.push_back(std::move(next));
        state.ResumeTiming();
    }
    if (instances.empty()) return;
    const double count = static_cast<double>(instances.size());
    const double total = residentMiB() - start;
    state.counters["cpu_ms"] = cpu * 1000.0 / count;
    state.counters["active_MiB"] = activeGrowth / count;
    state.counters["played_MiB"] = total / count;
    state.counters["total_MiB"] = total;
}

} // namespace

BENCHMARK(instance)->Iterations(1)->Unit(benchmark::kMillisecond)->Name("instance/1");
BENCHMARK(instance)->Iterations(32)->Unit(benchmark::kMillisecond)->Name("instance/32");
