// A host process for what an open idle editor costs the whole process: it loads the VST3 bundle (the build's,
// or the one named as the third argument) in a home of its own under an X server it starts, turns the host's
// run loop 40 times a second, and alternates phases with the editor closed and open. It prints a line as each
// phase begins ("closed", "open"), others between the phases ("opening", "settling", "closing") and "end" at
// the end, each line followed by the process's CPU time and the monotonic clock, both in nanoseconds. The CPU
// time is the kernel's sum over every thread of the process, the threads that ended included (its CPU-time
// clock): /proc/<pid>/stat counts in clock ticks of 10 ms, too coarse for a phase, and a sum over the threads
// listed in /proc loses those that end between two reads. The loaded plug-in and each opened editor first
// wait out the preset library's scan and a second of settling, and so does each closed one, which no phase
// counts. With WENDELGRAM_IDLE_SILENCE=1 in the environment an audio thread of its own processes blocks of
// silence throughout (512 frames at 48 kHz, in real time), as a host whose transport is stopped does.
// Usage: wendelgram_idle_host SECONDS REPEATS [BUNDLE]    (tools/bench/idle-host-cpu.sh reads it)

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/TempHome.h"
#include "support/Vst3TestHost.h"
#include "support/XvfbServer.h"

namespace {

constexpr std::chrono::milliseconds kHostTimer{25};

bool hasThread(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) return true;
    }
    return false;
}

void turnFor(vst3test::PlugFrame& frame, std::chrono::steady_clock::duration length) {
    const auto end = std::chrono::steady_clock::now() + length;
    for (auto next = std::chrono::steady_clock::now(); next < end; next += kHostTimer) {
        frame.turn();
        std::this_thread::sleep_until(next + kHostTimer);
    }
}

// The preset library's scan (at most 20 seconds) and a second of the host's loop, which no phase counts.
void settle(vst3test::PlugFrame& frame) {
    for (int i = 0; i < 800 && hasThread("zivo preset sca"); ++i)
        turnFor(frame, kHostTimer);
    turnFor(frame, std::chrono::seconds(1));
}

// Blocks of silence through the processor in real time until `stop`, as a host's audio thread with the
// transport stopped.
void processSilence(vst3::IAudioProcessor& processor, const std::atomic<bool>& stop) {
    constexpr int32_t kFrames = 512;
    constexpr double kRate = 48000.0;
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kFrames / kRate));
    vst3test::StereoBlock block(kFrames);
    for (auto next = std::chrono::steady_clock::now(); !stop.load(); next += period) {
        processor.process(block.data);
        std::this_thread::sleep_until(next + period);
    }
}

long long nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void announce(const char* phase) {
    std::printf("%s %lld %lld\n", phase, nanoseconds(CLOCK_PROCESS_CPUTIME_ID), nanoseconds(CLOCK_MONOTONIC));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SECONDS REPEATS [BUNDLE]\n", argv[0]);
        return 2;
    }
    const std::chrono::seconds phase{std::atoi(argv[1])};
    const int repeats = std::atoi(argv[2]);
    XvfbServer server;
    X11TestHost host(2500, 1300);
    if (!server.running() || !host.ok()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    TempHome home;
    vst3test::LoadedBundle bundle(argc > 3 ? argv[3] : WENDELGRAM_VST3_BUNDLE);
    vst3test::HostApplication application;
    vst3test::PlugFrame frame;
    vst3::IComponent* component = bundle.createComponent();
    if (component == nullptr || component->initialize(&application) != vst3::kResultOk) {
        std::fprintf(stderr, "the bundle does not load\n");
        return 1;
    }
    auto* controller = vst3test::query<vst3::IEditController>(component, vst3::kIEditControllerIid);
    int result = controller != nullptr ? 0 : 1;
    auto* processor = vst3test::query<vst3::IAudioProcessor>(component, vst3::kIAudioProcessorIid);
    std::atomic<bool> stopAudio{false};
    std::thread audio;
    const char* silence = std::getenv("WENDELGRAM_IDLE_SILENCE");
    if (processor != nullptr && silence != nullptr && std::string(silence) == "1") {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, 48000.0};
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);
        audio = std::thread(processSilence, std::ref(*processor), std::cref(stopAudio));
    }
    settle(frame);
    for (int repeat = 0; result == 0 && repeat < repeats; ++repeat) {
        announce("closed");
        turnFor(frame, phase);
        // Creating and attaching the view is no phase's: the closed one would count the skin's loading.
        announce("opening");
        vst3::IPlugView* view = controller->createView("editor");
        if (view == nullptr) {
            result = 1;
            break;
        }
        view->setFrame(&frame);
        if (view->attached(reinterpret_cast<void*>(host.window), vst3::kPlatformTypeX11EmbedWindowID) ==
            vst3::kResultOk) {
            announce("settling");
            settle(frame);
            announce("open");
            turnFor(frame, phase);
            announce("closing");
            view->removed();
        } else {
            result = 1;
        }
        view->release();
        // What the closed editor leaves to finish (threads ending, deferred releases) is no closed phase's.
        settle(frame);
    }
    announce("end");
    if (audio.joinable()) {
        stopAudio = true;
        audio.join();
        processor->setProcessing(false);
        component->setActive(false);
    }
    if (processor != nullptr) processor->release();
    if (controller != nullptr) controller->release();
    component->terminate();
    component->release();
    return result;
}
