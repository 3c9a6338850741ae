/*
 * Covers the engine's idle work and the host-facing state around it: latency reports, options,
 * names, render mode and the check for a hanging render. The usual path is to change something on
 * the engine, run the due work with tickIdleTimers, and then read the callbacks and idle ticks the
 * TestAudioMan recorded, or the log. Ticks come by hand so that their number is exact; only the
 * last test lets the timer service's thread run, and it switches back to driven mode at the end.
 */
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/dsp/AM_Clock.h"
#include "AudioModulesFrame/engine/AM_StopWatch.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/LogCapture.h"
#include "support/TestAudioMan.h"

namespace {

using Callbacks = std::vector<std::pair<int32_t, int32_t>>;

// A module whose latency the test sets.
class LatentModule : public RecordingModule {
public:
    // The latency the tests write is an inherited field, so the class needs nothing but a name.
    explicit LatentModule(AM_IAudioEngine* owner) : RecordingModule(owner, "Lat: Latent") {}
};

// Keeps the reports in the order they arrived, so the last entry is the newest latency the host
// heard.
Callbacks latencyReports(const TestAudioMan& engine) {
    Callbacks reports;
    for (const auto& callback : engine.callbacks)
        if (callback.first == kHostCallbackLatencyChanged) reports.push_back(callback);
    return reports;
}

} // namespace

TEST(AudioManIdle, ALatencyChangeIsReportedOnTheNextTick) {
    TestAudioMan engine;
    auto* latent = new LatentModule(&engine);
    engine.engageWith({latent});
    // Engaging may already have called the host; clearing leaves only what the ticks below cause.
    engine.callbacks.clear();
    tickIdleTimers();
    EXPECT_TRUE(latencyReports(engine).empty());
    // The change takes two ticks to reach the host: the first carries 12 from the module into the
    // process description, the second sends the callback. A further tick must not repeat it.
    latent->latency = 12;
    tickIdleTimers();
    EXPECT_EQ(engine.getProcessDescription()->latency, 12) << "the tick took the root's latency";
    tickIdleTimers();
    EXPECT_EQ(latencyReports(engine), (Callbacks{{kHostCallbackLatencyChanged, 12}}));
    tickIdleTimers();
    EXPECT_EQ(latencyReports(engine).size(), 1u) << "reported once";
    ASSERT_EQ(engine.idleTicks.size(), 4u);
    EXPECT_GE(engine.idleTicks[1], 0.0);
}

TEST(AudioManIdle, CubaseHearsOfLatencyOnlyAfterAResetOrATransportChange) {
    LogCapture log;
    for (const char* host : {"Cubase 12", "Nuendo"}) {
        SCOPED_TRACE(host);
        TestAudioMan engine;
        engine.setHostName(host);
        EXPECT_TRUE(log.contains("Cubase/Nuendo safe reporting activated"));
        engine.engageWith({});
        engine.setLatency(30);
        engine.callbacks.clear();
        // The new latency is pending all this time, yet 45 ticks in a row must not report it to
        // these hosts.
        for (int32_t tick = 0; tick < 45; ++tick)
            tickIdleTimers();
        EXPECT_TRUE(latencyReports(engine).empty()) << "never from the periodic ticks";
        engine.reset();
        tickIdleTimers();
        EXPECT_EQ(latencyReports(engine), (Callbacks{{kHostCallbackLatencyChanged, 30}}));
        engine.setLatency(40);
        // Besides a reset, this request flag also releases a report. The list still holds the 30
        // from before, hence the look at its last entry.
        engine.latencyRequestB = true;
        tickIdleTimers();
        EXPECT_EQ(latencyReports(engine).back(),
                  (std::pair<int32_t, int32_t>{kHostCallbackLatencyChanged, 40}));
    }
}

TEST(AudioManIdle, TheBaseLatencyOptionAddsSixteenFrames) {
    TestAudioMan engine;
    engine.engageWith({});
    EXPECT_EQ(engine.setOption(kOptionBaseLatency, 1), kOptionBaseLatency);
    EXPECT_EQ(engine.setLatency(0), 16);
    EXPECT_EQ(engine.getProcessDescription()->latency, 16);
    EXPECT_EQ(engine.getOption(kOptionBaseLatency), 1);
    // Switching the option off takes the 16 frames out of the description at once, without another
    // setLatency call.
    engine.setOption(kOptionBaseLatency, 0);
    EXPECT_EQ(engine.getProcessDescription()->latency, 0);
    engine.setOption(kOptionSmoothing, 1);
    EXPECT_EQ(engine.getRenderContext()->smoothingMode, 1);
    // Valid options run from 0 to kNumOptions - 1; the indices just outside either end read as 0.
    EXPECT_EQ(engine.getOption(-1), 0);
    EXPECT_EQ(engine.getOption(kNumOptions), 0);
}

TEST(AudioManIdle, TheParameterDumpListsEveryParameter) {
    LogCapture log;
    TestAudioMan engine;
    engine.engageWith({});
    // Setting the option writes the dump at once, so no tick is needed before the log is read.
    engine.setOption(kOptionParameterDump, 1);
    EXPECT_TRUE(log.contains("1: main:RnDm:\"Random\"\t\t//main: Main Output->Random\n"));
    EXPECT_TRUE(log.contains(": PCore:PAGE:\"PAGE\""));
    EXPECT_TRUE(log.contains("WRONG! -1 != 1"));
}

TEST(AudioManIdle, HostNameAndPluginInterfaceAreStoredCut) {
    LogCapture log;
    TestAudioMan engine;
    EXPECT_STREQ(engine.getHostName(), "unknown");
    EXPECT_STREQ(engine.getPluginAPI(), "unknown");
    const std::string longName(200, 'h');
    engine.setHostName(longName.c_str());
    // Of the 200 characters 127 are kept; a longer host name is cut, not refused.
    EXPECT_EQ(std::string(engine.getHostName()), std::string(127, 'h'));
    EXPECT_TRUE(log.contains("Hostname: 'hhhh"));
    engine.setPluginAPI("VST3");
    EXPECT_STREQ(engine.getPluginAPI(), "VST3");
    EXPECT_TRUE(log.contains("Plugin API: 'VST3'"));
}

TEST(AudioManIdle, OnlyBitwigDropsTheChannelLayoutDefault) {
    for (const char* host : {"Bitwig Studio", "Reaper", "Bitwig"}) {
        SCOPED_TRACE(host);
        TestAudioMan engine;
        engine.description.channelsPerBus = 4; // a stereo bus has no layout choice
        // The name has to be known before engaging, since the parameters and their defaults are
        // set up there.
        engine.setHostName(host);
        engine.engageWith({});
        const int32_t layout = engine.getParameterIndex("PCore", "ChLay");
        // Only the full name counts: the shorter \"Bitwig\" must behave like any other host and
        // keep the default of 0, while \"Bitwig Studio\" gets 2.
        const bool bitwig = std::string(host) == "Bitwig Studio";
        EXPECT_EQ(engine.isEditorEngine(), !bitwig);
        EXPECT_EQ(engine.getParameterValue(layout, false), bitwig ? 2.0f : 0.0f);
    }
}

TEST(AudioManIdle, TheSameRenderModeTwiceIsBroadcastOnce) {
    LogCapture log;
    TestAudioMan engine;
    auto* module = new RecordingModule(&engine, "Rec: Recorder");
    engine.engageWith({module});
    // The mode is -1 until one is set, so even the first call counts as a change and is broadcast.
    EXPECT_EQ(engine.getRenderMode(), -1);
    engine.setRenderMode(kRenderModeOffline);
    engine.setRenderMode(kRenderModeOffline);
    int32_t broadcasts = 0;
    for (const auto& message : module->messages)
        if (message.first == kMessageRenderModeChanged) ++broadcasts;
    EXPECT_EQ(broadcasts, 1);
    EXPECT_EQ(engine.getRenderMode(), kRenderModeOffline);
    EXPECT_TRUE(log.contains("AM_Message_RenderModeChanged! 1"));
}

TEST(AudioManIdle, OfflineRenderingRunsTheIdleWorkItself) {
    TestAudioMan engine;
    engine.engageWith({});
    storeSampleRateSingle(*engine.getRenderContext(), 48000.0f);
    engine.reset();
    engine.setRenderMode(kRenderModeOffline);
    // No timer is ticked in this test, so the one idle tick can only come from rendering. The
    // second block has no request pending and must add none.
    renderSilentBlock(engine, 64);
    EXPECT_EQ(engine.idleTicks.size(), 1u) << "the first block after construction requests the fade reset";
    renderSilentBlock(engine, 64);
    EXPECT_EQ(engine.idleTicks.size(), 1u);
}

TEST(AudioManIdle, AHangingRenderIsReportedOncePerProcess) {
    LogCapture log;
    TestAudioMan first;
    TestAudioMan second;
    first.engageWith({});
    second.engageWith({});
    for (TestAudioMan* engine : {&first, &second}) {
        AM_StopWatch& watch = *engine->getStopWatch();
        watch.running = 1;
        // Makes the stopwatch look as if a render had begun long enough ago to pass the alert's 2
        // seconds.
        watch.startTime = static_cast<uint64_t>(AM_Clock::now()) - 3000000000u;
    }
    // Two hanging engines and two ticks give four chances to report, but the process may log the
    // alert just once.
    tickIdleTimers();
    tickIdleTimers();
    const std::string text = log.text();
    const std::string alert = "ALERT: Render longer than 2 sec. Crash?";
    const std::size_t at = text.find(alert);
    // This must stop the test on failure: npos + 1 wraps to 0, and the next search would start
    // over from the beginning.
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(alert, at + 1), std::string::npos);
    // The faked renders are ended before the engines are destroyed, so no later tick takes them
    // for hanging.
    for (TestAudioMan* engine : {&first, &second})
        engine->getStopWatch()->running = 0;
}

TEST(AudioManIdle, TheHostHearsNothingBeforeEngageButAssignmentChangesAlways) {
    TestAudioMan engine;
    // Before engaging, an ordinary callback is dropped and returns 0, while the assignment message
    // below still gets through; the list therefore holds exactly one entry.
    EXPECT_EQ(engine.callHostCallback(kHostCallbackParameterChanged, 3), 0);
    engine.receiveMessage(nullptr, kMessageAssignmentsChanged, 0, nullptr);
    EXPECT_EQ(engine.callbacks, (Callbacks{{kHostCallbackControllerAssignChanged, 0}}));
    engine.engageWith({});
    engine.callbacks.clear();
    engine.callHostCallback(kHostCallbackParameterChanged, 3);
    EXPECT_EQ(engine.callbacks, (Callbacks{{kHostCallbackParameterChanged, 3}}));
    // With the host callback removed, both ways of calling the host must cope with having nobody
    // to call.
    engine.setHostCallback(nullptr, nullptr);
    engine.receiveMessage(nullptr, kMessageAssignmentsChanged, 0, nullptr);
    EXPECT_EQ(engine.callHostCallback(kHostCallbackAllValuesChanged, 0), 0);
}

// The timer service's own thread ticks an engaged engine about every 50 ms; shutdown waits for a tick that
// is running and no tick follows it.
TEST(AudioManIdle, TheTimerServiceThreadTicksUntilShutdown) {
    class SlowIdle : public TestAudioMan {
    public:
        // Sleeping inside the tick leaves a window of 30 ms in which shutdown can meet a running
        // tick. The counter and the flag are atomic because the service's thread writes them while
        // the test reads them.
        void onIdle(double) override {
            inTick = true;
            ++ticks;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            inTick = false;
        }
        std::atomic<int32_t> ticks{0};
        std::atomic<bool> inTick{false};
    };
    SlowIdle engine;
    engine.engageWith({});
    platform::TimerService::instance().setMode(platform::TimerService::Mode::OwnThread);
    // Both waiting loops share this limit, so a service that never ticks fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (engine.ticks.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(engine.ticks.load(), 2);
    // Waits for a tick to begin, so that shutdown is called in the middle of it.
    while (!engine.inTick.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    engine.shutdown();
    EXPECT_FALSE(engine.inTick.load()) << "shutdown returned during a tick";
    const int32_t ticks = engine.ticks.load();
    // At about 50 ms per tick, 120 ms would leave room for two more if the timer were still
    // registered.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(engine.ticks.load(), ticks);
    // The mode belongs to the process-wide service, so it is put back for the tests that tick by
    // hand.
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
}
