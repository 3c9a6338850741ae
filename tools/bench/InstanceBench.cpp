#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/Vst3TestHost.h"

// What an instance costs a host that loads the built VST3 bundle: each iteration creates one instance,
// takes it through initialize, setupProcessing (48 kHz, 512 frames) and setActive, starts processing and
// renders one block of silence, as a host does before the first note; all of that is the CPU time
// measured (CPU time of the whole process, so that work on other threads counts too). All instances stay
// alive until the end, so that the growth of the resident memory over the run is what that many instances
// hold. The second argument 1 runs the instances while other work loads the machine: one process per
// processor this one may run on, each clearing 32 MiB over and over (so the caches and the memory bus are
// busy, and an instance shares its processor). Run each benchmark in a process of its own
// (--benchmark_filter): memory the C library got back from an earlier one's instances would be reused
// without a first touch. Counters: "cpu_ms" per instance,
// "active_MiB" resident per instance after setActive and "played_MiB" after the first block, "total_MiB"
// for all the run's instances at once, and "first_touch_ms", the floor: the CPU time of mapping as much
// fresh memory as an instance holds after its first block and writing one byte into each of its pages,
// per instance, in the same run. WENDELGRAM_INSTANCE_BUNDLE names another bundle to load (an earlier
// build's copy), so that two builds compare under the same load.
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

// Processes that load the machine while they live (see above): `dd` copying from /dev/zero into a buffer
// of 32 MiB, which the kernel clears again and again. They are spawned rather than forked, so that this
// process's pages are not shared with them (a fork would make every later write to them fault).
class MachineLoad {
public:
    explicit MachineLoad(bool on) {
        if (!on) return;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        char program[] = "dd";
        char input[] = "if=/dev/zero";
        char output[] = "of=/dev/null";
        char block[] = "bs=32M";
        char* const arguments[] = {program, input, output, block, nullptr};
        for (int i = 0; i < processors; ++i) {
            pid_t child = 0;
            if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) == 0)
                children.push_back(child);
        }
    }
    ~MachineLoad() {
        for (const pid_t child : children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

private:
    std::vector<pid_t> children;
};

// CPU seconds per instance of mapping `mib` MiB of fresh memory and writing a byte into each page, over
// `count` instances' worth.
double firstTouchSeconds(double mib, int count) {
    const auto bytes = static_cast<std::size_t>(mib * 1024.0 * 1024.0);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (bytes < page) return 0.0;
    std::vector<void*> mapped;
    const double before = processCpuSeconds();
    for (int i = 0; i < count; ++i) {
        void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED) break;
        auto* touched = static_cast<volatile unsigned char*>(start);
        for (std::size_t k = 0; k < bytes; k += page)
            touched[k] = 1;
        mapped.push_back(start);
    }
    const double seconds = processCpuSeconds() - before;
    for (void* start : mapped)
        munmap(start, bytes);
    return mapped.empty() ? 0.0 : seconds / static_cast<double>(mapped.size());
}

void instance(benchmark::State& state) {
    const char* other = std::getenv("WENDELGRAM_INSTANCE_BUNDLE");
    vst3test::LoadedBundle bundle(other != nullptr ? other : WENDELGRAM_VST3_BUNDLE);
    if (bundle.factory == nullptr) {
        state.SkipWithError("the bundle does not load");
        return;
    }
    const MachineLoad load(state.range(0) != 0);
    std::vector<std::unique_ptr<Instance>> instances;
    double cpu = 0.0;
    double activeGrowth = 0.0;
    const double start = residentMiB();
    for (auto _ : state) {
        const double before = residentMiB();
        const double cpuBefore = processCpuSeconds();
        auto next = std::make_unique<Instance>(bundle);
        const bool active = next->activate();
        const double reading = processCpuSeconds(); // the resident size is read outside the measure
        const double activeResident = residentMiB();
        const double read = processCpuSeconds() - reading;
        const bool played = active && next->playOneBlock();
        cpu += processCpuSeconds() - cpuBefore - read;
        activeGrowth += activeResident - before;
        if (!played) {
            state.SkipWithError("the instance does not start");
            break;
        }
        instances.push_back(std::move(next));
    }
    if (instances.empty()) return;
    const double count = static_cast<double>(instances.size());
    const double total = residentMiB() - start;
    state.counters["cpu_ms"] = cpu * 1000.0 / count;
    state.counters["active_MiB"] = activeGrowth / count;
    state.counters["played_MiB"] = total / count;
    state.counters["total_MiB"] = total;
    state.counters["first_touch_ms"] = firstTouchSeconds(total / count, static_cast<int>(count)) * 1000.0;
}

} // namespace

BENCHMARK(instance)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->Name("instance/1");
BENCHMARK(instance)->Arg(0)->Iterations(32)->Unit(benchmark::kMillisecond)->Name("instance/32");
BENCHMARK(instance)->Arg(1)->Iterations(32)->Unit(benchmark::kMillisecond)->Name("instance/32/loaded");
