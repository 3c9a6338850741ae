// The engine's idle timer, host callback, host settings, options and latency reporting.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/dsp/AM_Clock.h"
#include "AudioModulesFrame/engine/AM_StopWatch.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

namespace {

constexpr int32_t kTicksPer20 = 20;
constexpr uint64_t kHangingRenderNanoseconds = 2000000000u;
constexpr int32_t kCubaseReportMode = kLatencyReportAfterReset | kLatencyReportAfterTransport;

// Set until the first hanging render of the process was reported.
std::atomic<bool> renderWatchdogArmed{true};

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Host callback and host settings

void AM_AudioMan::setHostCallback(AM_HostCallback callback, void* userData) {
    hostUserData.store(userData, std::memory_order_release);
    hostCallback.store(callback, std::memory_order_release);
}

int32_t AM_AudioMan::callHostCallback(int32_t opcode, int32_t value) {
    const AM_HostCallback callback = hostCallback.load(std::memory_order_acquire);
    if (callback == nullptr || engageState != EngageState::Engaged) return 0;
    return callback(opcode, value, hostUserData.load(std::memory_order_acquire));
}

void AM_AudioMan::setHostName(const char* name) {
    const char* text = name != nullptr ? name : "";
    AM_STD::debugPrintf("Hostname: '%s'", text);
    std::snprintf(hostName, sizeof hostName, "%s", text);
    if (startsWith(hostName, "Cuba") || startsWith(hostName, "Nuen")) {
        AM_STD::debugPrint("Cubase/Nuendo safe reporting activated");
        latencyReportMode = kCubaseReportMode;
    }
    if (std::strcmp(hostName, "Bitwig Studio") == 0) keepChannelLayoutDefault = false;
}

void AM_AudioMan::setPluginAPI(const char* api) {
    const char* text = api != nullptr ? api : "";
    AM_STD::debugPrintf("Plugin API: '%s'", text);
    std::snprintf(pluginAPI, sizeof pluginAPI, "%s", text);
}

// ---------------------------------------------------------------------------------------------------------
// Options, latency and render mode

int32_t AM_AudioMan::setOption(int32_t type, int32_t value) {
    if (type < 0 || type >= kNumOptions) return type;
    options[type] = value;
    if (type == kOptionBaseLatency) publishLatency();
    if (type == kOptionParameterDump) dumpParameterList();
    if (type == kOptionSmoothing && renderContext != nullptr) storeSmoothingMode(*renderContext, value);
    return type;
}

int32_t AM_AudioMan::getOption(int32_t type) {
    return type >= 0 && type < kNumOptions ? options[type].load() : 0;
}

int32_t AM_AudioMan::setLatency(int32_t frames) {
    baseLatency.store(frames);
    return publishLatency();
}

// The idle timer and the render may both change the inputs (the modules' latency, the base-latency
// option) at once. Every caller stores its input first and then publishes what the inputs give; it checks
// after publishing that they did not change meanwhile, so the last publisher always leaves the value of
// the latest inputs.
int32_t AM_AudioMan::publishLatency() {
    const auto expected = [this] {
        return baseLatency.load() + (options[kOptionBaseLatency].load() != 0 ? kBaseLatencyFrames : 0);
    };
    std::atomic_ref<int32_t> published(description.latency);
    for (;;) {
        const int32_t reported = expected();
        if (published.exchange(reported) != reported) latencyChanged = true;
        if (reported == expected()) return reported;
    }
}

int32_t AM_AudioMan::reportedLatency() {
    return std::atomic_ref<int32_t>(description.latency).load();
}

void AM_AudioMan::notifyLatencyChange() {
    // A change published before the adapter installed its callback (the base latency switched on while
    // engaging) stays pending until there is a host to tell.
    if (hostCallback.load(std::memory_order_acquire) == nullptr || engageState != EngageState::Engaged)
        return;
    if (latencyReportMode.load() == 0 || !latencyChanged.exchange(false)) return;
    callHostCallback(kHostCallbackLatencyChanged, reportedLatency());
}

double AM_AudioMan::getTailSeconds() {
    return 0.0;
}

void AM_AudioMan::setRenderMode(int32_t mode) {
    if (mode == renderMode) return;
    renderMode = mode;
    AM_STD::debugPrintf("AM_Message_RenderModeChanged! %d", mode);
    sendMessage(0, kMessageRenderModeChanged, mode, nullptr);
}

// One line per parameter: index, module, short name, long name, the module's full name and the long name;
// a parameter whose published index differs from its position is flagged first.
void AM_AudioMan::dumpParameterList() {
    for (int32_t i = 0; i < getNumInternalParameters(); ++i) {
        const ParamInfo* info = paraMan->getParamInfo(i);
        const AM_AudioObject* module = getModule(info->moduleIndex);
        if (info->publishedIndex != i) AM_STD::debugPrintf("WRONG! %d != %d", info->publishedIndex, i);
        AM_STD::debugPrintf("%d: %s:%s:\"%s\"\t\t//%s->%s\n", i, module != nullptr ? module->shortName : "",
                            info->shortName, info->longName, module != nullptr ? module->name : "",
                            info->longName);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Idle tick

void AM_AudioMan::idleTick() {
    AM_STD::flushDeferredLog();
    if (midiLearn.takeFilesPending()) writeMidiFiles();
    // The latency sources first, so that the report of this tick already holds the whole latency: the
    // first tick reports the base latency and the modules' latency together, never one after the other.
    const int64_t now = AM_Clock::now();
    const double milliseconds = static_cast<double>(now - lastIdleTime) / 1e6;
    lastIdleTime = now;
    onIdle(milliseconds);
    if (root != nullptr) {
        const int32_t latency = root->getLatency();
        if (latency != lastRootLatency) setLatency(latency);
        lastRootLatency = latency;
    }
    if ((latencyReportMode & kLatencyReportEveryTick) != 0) notifyLatencyChange();
    if (--idleCountdown < 1) {
        idleCountdown = kTicksPer20;
        if ((latencyReportMode & kLatencyReportEvery20thTick) != 0) notifyLatencyChange();
    }
    if (latencyRequestA.exchange(false) && (latencyReportMode & kLatencyReportAfterReset) != 0)
        notifyLatencyChange();
    if (latencyRequestB.exchange(false) && (latencyReportMode & kLatencyReportAfterTransport) != 0)
        notifyLatencyChange();
    if (stopWatch != nullptr && renderWatchdogArmed.load() && stopWatch->running != 0 &&
        stopWatch->getElapsed() > kHangingRenderNanoseconds && renderWatchdogArmed.exchange(false))
        AM_STD::debugPrint("ALERT: Render longer than 2 sec. Crash?");
}

void AM_AudioMan::onIdle(double) {}
