// The product's editor open in a window under an X server the test starts, with nothing changing while its
// host's timer calls it: nothing is painted, presented or asked of the X server, and the engine's idle work
// runs in those calls while the engine's own timer has nothing due. Counts of paints, presents, requests
// and timer ticks, not timings; ticks that have nothing to do are left out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "AM_View/host/AM_EditorBase.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_Delay.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/TempHome.h"
#include "support/XvfbServer.h"

namespace {

using platform::TimerService;

// The engine at 44.1 kHz over a data folder of the test's own with our skin and its fonts, and the editor
// open over it in the host's window. The engine's timer is driven by the test (ProductHost), which asks the
// service what is due at each of the host's calls, as the service's thread would when it woke.
struct IdleEditor {
    IdleEditor() : product(44100) {
        const std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
        std::filesystem::copy(WENDELGRAM_SOURCE_DATA_FOLDER, data, std::filesystem::copy_options::recursive);
        std::filesystem::copy(WENDELGRAM_TEST_FONTS, data / "Fonts");
        opened = host.ok() && editor.open(host.window, &bridge);
    }
    ~IdleEditor() { editor.close(); }

    // One call of the host's 25 ms timer; returns the number of timer clients the service found due.
    int32_t hostCall() {
        usleep(25000);
        editor.idle();
        return TimerService::instance().tick(TimerService::Clock::now());
    }

    // Calls until the preset library's first scan has told the editor it is ready (at most 30 s, for a
    // starved machine), then `more` calls, for the exposure's delayed full redraw.
    void settle(int32_t more = 20) {
        for (int32_t call = 0; call < 1200 && !editor.getViewMan()->isPresetDatabaseReady(); ++call)
            hostCall();
        for (int32_t call = 0; call < more; ++call)
            hostCall();
    }

    XvfbServer server;
    X11TestHost host{2500, 1300};
    TempHome home;
    ProductHost product;
    RecordingBridge bridge{product.engine};
    AM_EditorBase editor;
    bool opened = false;
};

} // namespace

TEST(EditorIdleGui, AnOpenEditorWithNothingChangingPaintsNothingAndRunsTheEngineIdleWorkItself) {
    IdleEditor idle;
    ASSERT_TRUE(idle.server.running()) << "Xvfb did not start";
    ASSERT_TRUE(idle.opened);
    ASSERT_EQ(idle.editor.getViewMan()->getMissingResourcesLabel(), nullptr) << "our skin opened";
    const int32_t latency = idle.product.engine.getProcessDescription()->latency;
    // The preset library's first scan runs on its own thread and tells the editor when it is done (at
    // most 30 s, for a starved machine), then the exposure's delayed full redraw comes and goes.
    int32_t due = 0;
    for (int32_t call = 0; call < 1200 && !idle.editor.getViewMan()->isPresetDatabaseReady(); ++call)
        due += idle.hostCall();
    ASSERT_TRUE(idle.editor.getViewMan()->isPresetDatabaseReady());
    for (int32_t call = 0; call < 20; ++call)
        due += idle.hostCall();
    const int64_t paints = idle.editor.getViewMan()->getPaintCount();
    const int64_t presents = idle.editor.getWindow()->getPresentCount();
    const int64_t ticks = idle.editor.getWindow()->getTickCount();
    auto* display = static_cast<Display*>(idle.editor.getWindow()->getDisplay());
    const unsigned long requests = NextRequest(display);
    for (int32_t call = 0; call < 20; ++call)
        due += idle.hostCall();
    EXPECT_GE(idle.editor.getWindow()->getTickCount(), ticks + 10) << "the editor ticked";
    EXPECT_EQ(idle.editor.getViewMan()->getPaintCount(), paints) << "nothing changed, nothing painted";
    EXPECT_EQ(idle.editor.getWindow()->getPresentCount(), presents);
    EXPECT_EQ(NextRequest(display), requests) << "no request to the X server, so no round trip either";
    EXPECT_EQ(due, 0) << "the engine's timer never found its work due while the editor ran it";

    // The idle work did run in the editor's calls: "Quality" High at 44.1 kHz adds three frames of latency.
    idle.product.set("Delay", "HQ", 1.0f);
    for (int32_t call = 0; call < 4; ++call)
        due += idle.hostCall();
    EXPECT_EQ(idle.product.engine.getProcessDescription()->latency, latency + 3);
    EXPECT_EQ(due, 0);

    // Closed, the editor hands the work back to the engine's 50 ms timer.
    idle.editor.close();
    EXPECT_EQ(TimerService::instance().tick(TimerService::Clock::now() + std::chrono::milliseconds(60)), 1);
}

// What the window shows is known to the editor, so repaints send only what changed; an exposure is the
// server saying it lost pixels, and they come back even though nothing changed in the editor.
TEST(EditorIdleGui, AnExposureBringsBackPixelsAnotherClientDrewOver) {
    IdleEditor idle;
    ASSERT_TRUE(idle.server.running()) << "Xvfb did not start";
    ASSERT_TRUE(idle.opened);
    idle.settle(8);
    const std::vector<uint32_t> before = idle.host.screenshot(400, 300);
    const unsigned long ours = idle.editor.getWindow()->getHandle();
    Display* display = idle.host.display;
    GC gc = XCreateGC(display, ours, 0, nullptr);
    XSetForeground(display, gc, 0x00FF00);
    XFillRectangle(display, ours, gc, 100, 100, 50, 20);
    XFreeGC(display, gc);
    XClearArea(display, ours, 100, 100, 50, 20, True); // no background: only the exposure
    XSync(display, False);
    ASSERT_EQ(idle.host.screenshot(400, 300)[110 * 400 + 110], 0x00FF00u);
    for (int32_t call = 0; call < 4; ++call)
        idle.hostCall();
    EXPECT_EQ(idle.host.screenshot(400, 300), before);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// Hosts hide an editor's window instead of closing it. Hidden, the editor does no tick work; shown again,
// it shows at once what changed meanwhile, as a full repaint would.
TEST(EditorIdleGui, AHiddenEditorDoesNoTickWorkAndShowsWhatChangedOnceShown) {
    IdleEditor idle;
    ASSERT_TRUE(idle.server.running()) << "Xvfb did not start";
    ASSERT_TRUE(idle.opened);
    idle.settle();
    AM_WindowsWindow& window = *idle.editor.getWindow();
    const std::vector<uint32_t> before = idle.host.screenshot(800, 440);

    XUnmapWindow(idle.host.display, idle.host.window);
    XSync(idle.host.display, False);
    idle.hostCall();
    const int64_t ticks = window.getTickCount();
    const int64_t paints = idle.editor.getViewMan()->getPaintCount();
    idle.product.set("Delay", "Mix", 0.0f);
    idle.product.set("Delay", "Regen", 90.0f);
    for (int32_t call = 0; call < 10; ++call)
        idle.hostCall();
    EXPECT_EQ(window.getTickCount(), ticks) << "no tick while hidden";
    EXPECT_EQ(idle.editor.getViewMan()->getPaintCount(), paints);

    XMapWindow(idle.host.display, idle.host.window);
    XSync(idle.host.display, False);
    for (int32_t call = 0; call < 8; ++call)
        idle.hostCall();
    EXPECT_GT(window.getTickCount(), ticks);
    const std::vector<uint32_t> shown = idle.host.screenshot(800, 440);
    EXPECT_NE(shown, before) << "the changed values show";
    // What the window shows is what a full repaint of the current values shows.
    idle.editor.getViewMan()->redrawAll();
    window.forceTick();
    EXPECT_EQ(idle.host.screenshot(800, 440), shown);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// The meters and scopes poll the engine only when it may have something new: after a rendered block or a
// value set in it. A tick after neither reads none of them, and the levels of a block still show at once.
TEST(EditorIdleGui, MetersArePolledAfterABlockOrASetValueAndNotOtherwise) {
    IdleEditor idle;
    ASSERT_TRUE(idle.server.running()) << "Xvfb did not start";
    ASSERT_TRUE(idle.opened);
    AM_Linux_ViewMan& viewMan = *idle.editor.getViewMan();
    idle.settle();
    // The opening's own paints end in their time, which a starved machine stretches over more calls.
    for (int32_t call = 0; call < 200 && viewMan.isEnginePollDue(); ++call)
        idle.hostCall();
    EXPECT_FALSE(viewMan.isEnginePollDue()) << "nothing rendered, set or painted";

    const int64_t paints = viewMan.getPaintCount();
    idle.product.render(noiseSignal(4096, 0.8f, 7), {512});
    idle.hostCall();
    EXPECT_TRUE(viewMan.isEnginePollDue());
    EXPECT_GT(viewMan.getPaintCount(), paints) << "the levels of the block show";
    for (int32_t call = 0; call < 200 && viewMan.isEnginePollDue(); ++call)
        idle.hostCall();
    EXPECT_FALSE(viewMan.isEnginePollDue()) << "once the levels are shown, the polls stop";

    idle.product.set("Delay", "Mix", 10.0f);
    idle.hostCall();
    EXPECT_TRUE(viewMan.isEnginePollDue()) << "a value set in the engine";
}

// An idle editor leaves out the ticks that have nothing to do, but never more than a few in a row (what
// only a tick looks at is still seen); a rendered block, a value set in the engine or an event of the
// window makes the next tick run at once, and while blocks keep coming (audio playing) none is left out.
TEST(EditorIdleGui, AnIdleEditorLeavesOutTicksWithNothingToDoAndTicksAtOnceWhenSomethingMoves) {
    IdleEditor idle;
    ASSERT_TRUE(idle.server.running()) << "Xvfb did not start";
    ASSERT_TRUE(idle.opened);
    AM_Linux_ViewMan& viewMan = *idle.editor.getViewMan();
    idle.settle();
    AM_WindowsWindow& window = *idle.editor.getWindow();
    AM_WindowsWindow::TimePoint time{};
    window.setClock([&] { return time; });
    // One period per call: each call's tick runs or is left out.
    const auto period = [&] {
        time += AM_WindowsWindow::kTickPeriod;
        idle.editor.idle();
    };
    const auto quietIn = [&](int32_t calls) {
        const int64_t before = window.getQuietTickCount();
        for (int32_t call = 0; call < calls; ++call)
            period();
        return window.getQuietTickCount() - before;
    };
    // Calls until one whose tick ran: the next one's is left out unless something moved.
    const auto untilATickRan = [&] {
        for (int32_t call = 0; call <= AM_WindowsWindow::kMaxQuietTicks && quietIn(1) != 0; ++call) {
        }
    };
    // Calls, a few milliseconds apart, until no tick is wanted (at most 5 s): what a block or a value
    // started (its levels shown, the image loader's thread, the library's work) ends in its own time, which
    // a starved machine stretches over more calls.
    const auto untilSettled = [&] {
        for (int32_t call = 0; call < 500 && viewMan.isTickWanted(); ++call) {
            usleep(10000);
            period();
        }
    };

    constexpr int32_t kCalls = 40;
    constexpr int32_t kRound = AM_WindowsWindow::kMaxQuietTicks + 1;
    untilSettled();
    untilATickRan();
    EXPECT_EQ(quietIn(kCalls), kCalls / kRound * AM_WindowsWindow::kMaxQuietTicks)
        << "all but one tick in " << kRound << " left out";
    EXPECT_FALSE(viewMan.isTickWanted());

    struct Mover {
        const char* what;
        std::function<void()> move;
        // A resting window polls blocks on its resting ticks only (a host processing silence renders
        // them all the time): one runs within kRound periods.
        bool atOnceWhileResting;
    };
    const Mover movers[] = {
        {"a rendered block", [&] { idle.product.render(noiseSignal(512, 0.8f, 7), {512}); }, false},
        {"a value set in the engine", [&] { idle.product.set("Delay", "Mix", 20.0f); }, true},
        {"an exposure of the window",
         [&] {
             XClearArea(idle.host.display, window.getHandle(), 10, 10, 20, 20, True);
             XSync(idle.host.display, False);
         },
         true},
    };
    for (const Mover& mover : movers) {
        SCOPED_TRACE(mover.what);
        untilSettled();
        ASSERT_FALSE(viewMan.isTickWanted());
        const bool resting = window.isResting();
        mover.move();
        if (!resting || mover.atOnceWhileResting) {
            EXPECT_EQ(quietIn(1), 0) << "the next tick runs";
        } else {
            EXPECT_LT(quietIn(kRound), kRound) << "a resting tick runs";
        }
    }

    const int64_t paints = viewMan.getPaintCount();
    int64_t quiet = 0;
    for (int32_t block = 0; block < kCalls; ++block) {
        idle.product.render(noiseSignal(512, 0.8f, static_cast<uint32_t>(block)), {512});
        quiet += quietIn(1);
    }
    EXPECT_EQ(quiet, 0) << "no tick left out while blocks come";
    EXPECT_GT(viewMan.getPaintCount(), paints) << "the meters move";
    // Once the blocks stop and their levels are shown, ticks are left out again.
    untilSettled();
    EXPECT_GE(quietIn(kCalls), kCalls / 2);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// A host that processes silence renders blocks all the time. The scopes over silence rest once their
// picture stops changing, so that nothing is painted; once nothing has shown a change for a while the
// window rests too: the blocks no longer make every tick run, and the host's timer may come four times
// less often. A block that moves the meters shows within a resting period (100 ms) and ends the rest; a
// value set in the engine and an event of the window show at once.
TEST(EditorIdleGui, OverSilenceTheScopesAreNotRedrawnAndTheEditorRestsUntilSomethingShows) {
    IdleEditor idle;
    ASSERT_TRUE(idle.server.running()) << "Xvfb did not start";
    ASSERT_TRUE(idle.opened);
    AM_Linux_ViewMan& viewMan = *idle.editor.getViewMan();
    idle.settle();
    AM_WindowsWindow& window = *idle.editor.getWindow();
    AM_WindowsWindow::TimePoint time{};
    window.setClock([&] { return time; });
    constexpr int32_t kRound = AM_WindowsWindow::kMaxQuietTicks + 1;
    // One period of the host's 25 ms timer, a block of silence rendered in it.
    const auto silentPeriod = [&] {
        idle.product.render(StereoSignal(512), {512});
        time += AM_WindowsWindow::kTickPeriod;
        idle.editor.idle();
    };
    // The scopes show the tape's last levels fading into silence, then nothing changes; a few milliseconds
    // a period, for the image loader's thread and the library's work on a starved machine.
    int64_t paints = viewMan.getPaintCount();
    for (int32_t period = 0, still = 0; period < 2000 && still < 3 * AM_WindowsWindow::kPeriodsBeforeRest;
         ++period) {
        usleep(2000);
        silentPeriod();
        still = viewMan.getPaintCount() == paints ? still + 1 : 0;
        paints = viewMan.getPaintCount();
    }
    const int64_t presents = window.getPresentCount();
    for (int32_t period = 0; period < 2 * AM_WindowsWindow::kPeriodsBeforeRest; ++period)
        silentPeriod();
    EXPECT_EQ(viewMan.getPaintCount(), paints) << "the scopes over silence are not painted again";
    EXPECT_EQ(window.getPresentCount(), presents);
    ASSERT_TRUE(window.isResting());
    EXPECT_EQ(window.getHostTimerPeriod(), kRound * AM_WindowsWindow::kTickPeriod);
    EXPECT_LE(window.getHostTimerPeriod(), std::chrono::milliseconds(100));
    // The scopes' records as the editor's resting ticks ask the engine for them: over silence their
    // versions stay, so that the graphs copy, compare and draw nothing.
    const auto scopeVersions = [&] {
        std::vector<int32_t> versions;
        for (const char* name : {"ScopeDL", "ScopeDR"}) {
            const ParamInfo* info = idle.bridge.findParameter("Delay", name);
            const auto* record =
                info != nullptr
                    ? static_cast<const ScopeGraph*>(idle.bridge.getParameterRecord(info->ParamID))
                    : nullptr;
            versions.push_back(record != nullptr ? record->version : -1);
        }
        return versions;
    };
    const std::vector<int32_t> versions = scopeVersions();
    ASSERT_GE(versions[0], 0) << "the left scope's record";
    ASSERT_GE(versions[1], 0) << "the right scope's record";
    const int64_t quiet = window.getQuietTickCount();
    for (int32_t period = 0; period < 10 * kRound; ++period)
        silentPeriod();
    EXPECT_EQ(window.getQuietTickCount() - quiet, 10 * AM_WindowsWindow::kMaxQuietTicks)
        << "one tick in " << kRound << " periods while the blocks are silent";
    EXPECT_EQ(scopeVersions(), versions) << "no new scope records over silence";

    struct Waker {
        const char* what;
        std::function<void()> wake;
        int32_t periods; // within which it shows and ends the rest
        bool paints;     // an exposure presents what the window lost without painting
    };
    const Waker wakers[] = {
        {"a block that moves the meters", [&] { idle.product.render(noiseSignal(512, 0.8f, 3), {512}); },
         kRound, true},
        {"a value set in the engine", [&] { idle.product.set("Delay", "Mix", 30.0f); }, 1, true},
        {"an exposure of the window",
         [&] {
             XClearArea(idle.host.display, window.getHandle(), 10, 10, 20, 20, True);
             XSync(idle.host.display, False);
         },
         1, false},
    };
    for (const Waker& waker : wakers) {
        SCOPED_TRACE(waker.what);
        for (int32_t period = 0; period < 20 * AM_WindowsWindow::kPeriodsBeforeRest && !window.isResting();
             ++period) {
            usleep(2000);
            silentPeriod();
        }
        ASSERT_TRUE(window.isResting());
        const int64_t before = viewMan.getPaintCount();
        const int64_t presented = window.getPresentCount();
        waker.wake();
        for (int32_t period = 0; period < waker.periods; ++period) {
            time += AM_WindowsWindow::kTickPeriod;
            idle.editor.idle();
        }
        EXPECT_GT(window.getPresentCount(), presented) << "shown within " << waker.periods << " periods";
        if (waker.paints) {
            EXPECT_GT(viewMan.getPaintCount(), before);
        }
        EXPECT_FALSE(window.isResting());
        EXPECT_EQ(window.getHostTimerPeriod(), AM_WindowsWindow::kTickPeriod);
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}
