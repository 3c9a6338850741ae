// Our child window inside a host's window under an X server of the test's own: presentation, input
// translation, the host destroying its window first, and nothing left after many openings.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/x11/X11ChildWindow.h"
#include "support/XvfbServer.h"

namespace {

// Checks X11ChildWindow from both of its ends: a host client changes windows, injects input and
// reads pixels back, while a recording sink keeps what the window reports. A fixture test opens
// the window under a host window, then pumps its events until the recorded list or the window's
// state meets a condition, and only then compares. Waiting for the first expose event comes before
// drawing or input wherever the test relies on the window being visible. The X error counter is
// static and shared, so it is zeroed before each fixture test and compared with zero at the end.
// Two plain tests check the key and modifier tables without a server.
struct Recorder : x11::X11EventSink {
    bool handleX11Event(const x11::X11Event& event) override {
        events.push_back(event);
        // Only a key press can be declined: with usesKeys false a keyDown gives false, while every
        // other kind still gives true.
        return event.kind != x11::X11EventKind::keyDown || usesKeys;
    }
    // In order of arrival, and kept until a test clears it, so an event from an earlier step can
    // still satisfy has().
    std::vector<x11::X11Event> events;
    bool usesKeys = true;
    bool has(x11::X11EventKind kind) const {
        for (const auto& e : events)
            if (e.kind == kind) return true;
        return false;
    }
};

// The window under test is a local of each test body, so it is gone before the fixture's members
// are; the sink pointer it was given stays valid for its whole life.
class X11ChildWindowGui : public ::testing::Test {
protected:
    // The members are already built here. A fatal failure in SetUp makes gtest skip the test body,
    // so no test runs without a server and a host window.
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        X11TestHost::errors = 0;
    }
    // Runs processEvents and the condition in turn through pumpUntil. The assertion leaves only
    // this helper when the wait fails; the test body goes on to its own checks.
    void pump(x11::X11ChildWindow& window, const std::function<bool()>& done) {
        ASSERT_TRUE(pumpUntil([&] { window.processEvents(); }, done));
    }

    // Declared before the host so that it starts first and, as members are destroyed in reverse,
    // stops last, after the host's connection is closed.
    XvfbServer server;
    X11TestHost host{400, 300};
    Recorder sink;
};

// A code of 0 means the editor has no code for the key, as for F6 and Shift. F1 to F5 give
// lower-case letters, which stay distinct from typed letters because those come upper case: XK_a
// gives 65, F1 gives 103.
TEST(X11Keys, KeysymsGiveTheEditorsCodesWithLettersUpperCase) {
    const struct {
        unsigned long keysym;
        int32_t code;
    } cases[] = {{XK_a, 'A'},     {XK_Z, 'Z'},       {XK_5, '5'},      {XK_Left, 28}, {XK_Right, 29},
                 {XK_Up, 30},     {XK_Down, 31},     {XK_Escape, 27},  {XK_F1, 'g'},  {XK_F2, 'c'},
                 {XK_F3, 's'},    {XK_F4, 'i'},      {XK_F5, 'h'},     {XK_F6, 0},    {XK_Return, 13},
                 {XK_Shift_L, 0}, {XK_BackSpace, 8}, {XK_Delete, 127}, {XK_Home, 1},  {XK_End, 4},
                 {XK_Tab, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(x11::editorKeyCode(c.keysym), c.code) << c.keysym;
}

// The right button and Mod4 share bit 2. The bits add up: Control 4, Alt 8 and Mod4 2 give 14.
TEST(X11Keys, ModifierBitsAreShiftSecondaryCtrlAlt) {
    EXPECT_EQ(x11::editorModifiers(ShiftMask), 1u);
    EXPECT_EQ(x11::editorModifiers(Button3Mask), 2u);
    EXPECT_EQ(x11::editorModifiers(Mod4Mask), 2u);
    EXPECT_EQ(x11::editorModifiers(ControlMask), 4u);
    EXPECT_EQ(x11::editorModifiers(Mod1Mask), 8u);
    EXPECT_EQ(x11::editorModifiers(ControlMask | Mod1Mask | Mod4Mask), 14u);
}

TEST_F(X11ChildWindowGui, PresentsOnlyTheGivenRectanglesOfTheBuffer) {
    auto window = x11::X11ChildWindow::open(host.window, 200, 100, &sink);
    ASSERT_TRUE(window);
    pump(*window, [&] { return sink.has(x11::X11EventKind::expose); });
    std::vector<uint8_t> pixels(200 * 100 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Bytes lie in memory as blue, green, red, filler, and the screenshot gives red in the
        // high byte: 0x30, 0x60, 0x90 reads back as 0x906030.
        pixels[i] = 0x30;     // blue
        pixels[i + 1] = 0x60; // green
        pixels[i + 2] = 0x90; // red
        pixels[i + 3] = 0xFF;
    }
    const x11::X11Rect full{0, 0, 200, 100};
    window->present(pixels.data(), 200 * 4, 200, 100, &full, 1);
    // Changes red in the whole buffer although only a part is presented next: old red outside that
    // part then proves that the rest was not sent.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 2] = 0x10;
    // Covers columns 10 to 39 and rows 20 to 59; the right and bottom edges are exclusive.
    const x11::X11Rect part{10, 20, 30, 40};
    window->present(pixels.data(), 200 * 4, 200, 100, &part, 1);
    const std::vector<uint32_t> shot = host.screenshot(200, 100);
    ASSERT_EQ(shot.size(), 200u * 100u);
    EXPECT_EQ(shot[0], 0x906030u);
    // The index is row * width + column, so this is column 15, row 25, well inside the part. The
    // next two checks take its last pixel (39, 59) and the first one diagonally outside it (40,
    // 60).
    EXPECT_EQ(shot[25 * 200 + 15], 0x106030u);
    EXPECT_EQ(shot[59 * 200 + 39], 0x106030u);
    EXPECT_EQ(shot[60 * 200 + 40], 0x906030u);
    EXPECT_EQ(window->getPresentCount(), 2);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// Once the whole window went through the image, a present sends only the rows that differ from what the
// window shows, and everything in an exposed rectangle: pixels another client drew over our window stay
// until either says they must go.
TEST_F(X11ChildWindowGui, PresentsSendChangedRowsAndExposedAreasOnly) {
    auto window = x11::X11ChildWindow::open(host.window, 200, 100, &sink);
    ASSERT_TRUE(window);
    pump(*window, [&] { return sink.has(x11::X11EventKind::expose); });
    std::vector<uint8_t> pixels(200 * 100 * 4, 0);
    // Changes the buffer only; the window shows nothing of it until the next present.
    const auto paint = [&](int32_t firstRow, int32_t rows, uint8_t red) {
        for (int32_t y = firstRow; y < firstRow + rows; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                uint8_t* p = &pixels[static_cast<std::size_t>(y * 200 + x) * 4];
                p[0] = 0x30;
                p[1] = 0x60;
                p[2] = red;
                p[3] = 0xFF;
            }
    };
    paint(0, 100, 0x90);
    const x11::X11Rect full{0, 0, 200, 100};
    window->present(pixels.data(), 200 * 4, 200, 100, &full, 1);
    // Another client's pixels over ours (rows 10-19 and 60-69), as the window's content.
    GC gc = XCreateGC(host.display, window->getWindow(), 0, nullptr);
    // Pure green does not occur in the buffer, so a green pixel in a screenshot shows that no
    // present has overwritten it.
    XSetForeground(host.display, gc, 0x00FF00);
    XFillRectangle(host.display, window->getWindow(), gc, 0, 10, 200, 10);
    XFillRectangle(host.display, window->getWindow(), gc, 0, 60, 200, 10);
    XFreeGC(host.display, gc);
    // Waits until the server has carried out the fills. Otherwise the next present could overtake
    // them, and the screenshots would not show what that present left alone.
    XSync(host.display, False);

    window->present(pixels.data(), 200 * 4, 200, 100, &full, 1); // nothing changed
    EXPECT_EQ(host.screenshot(200, 100)[15 * 200 + 5], 0x00FF00u);

    // These rows lie inside the green band of rows 10 to 19, so one screenshot shows both
    // outcomes: row 11 is unchanged in the buffer and stays green, row 12 is replaced.
    paint(12, 4, 0x10); // rows 12-15 change
    window->present(pixels.data(), 200 * 4, 200, 100, &full, 1);
    std::vector<uint32_t> shot = host.screenshot(200, 100);
    EXPECT_EQ(shot[11 * 200 + 5], 0x00FF00u);
    EXPECT_EQ(shot[12 * 200 + 5], 0x106030u);
    // The last column of the last changed row: a changed row is sent to its full width and the
    // range includes its end.
    EXPECT_EQ(shot[15 * 200 + 199], 0x106030u);
    EXPECT_EQ(shot[65 * 200 + 5], 0x00FF00u);
    EXPECT_EQ(shot[0], 0x906030u);

    // Rows 50 to 79 take in the second green band but not the first. The buffer has not changed
    // there, so only the exposed flag can bring the band at rows 60 to 69 back.
    x11::X11Rect exposed{0, 50, 200, 30};
    exposed.exposed = true;
    window->present(pixels.data(), 200 * 4, 200, 100, &exposed, 1);
    shot = host.screenshot(200, 100);
    EXPECT_EQ(shot[65 * 200 + 5], 0x906030u);
    EXPECT_EQ(shot[11 * 200 + 5], 0x00FF00u);
    // Counts calls, not pixels sent: the present that found nothing changed is one of the four.
    EXPECT_EQ(window->getPresentCount(), 4);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// Our window takes the keyboard with a click; the keys the editor does not use, the ones it has no code
// for and those it declines, reach the host's window with their releases, as if ours had not taken them.
TEST_F(X11ChildWindowGui, KeysTheSinkDoesNotUseGoOnToTheParentWithTheirReleases) {
    auto window = x11::X11ChildWindow::open(host.window, 200, 100, &sink);
    ASSERT_TRUE(window);
    // Without this selection the host's connection would not receive the key events that are
    // passed on to its window.
    XSelectInput(host.display, host.window, KeyPressMask | KeyReleaseMask);
    pump(*window, [&] { return sink.has(x11::X11EventKind::expose); });
    host.click(20, 30, 1);
    // The click gives our window the keyboard, so it must be handled before the first key is
    // tapped.
    pump(*window, [&] { return sink.has(x11::X11EventKind::buttonUp); });
    std::vector<std::string> received;
    // Each turn lets our window handle its events, then drains the host's queue into `received`.
    // It waits for at least `count` entries; the exact comparison afterwards catches a surplus
    // one.
    const auto keysAtHost = [&](std::size_t count) {
        pump(*window, [&] {
            XEvent event;
            while (XCheckWindowEvent(host.display, host.window, KeyPressMask | KeyReleaseMask, &event))
                received.push_back((event.type == KeyPress ? "press " : "release ") +
                                   std::to_string(XLookupKeysym(&event.xkey, 0)));
            return received.size() >= count;
        });
    };
    // Tapped before F6 on purpose: were it passed on, its press would come first in `received` and
    // the comparison would fail.
    host.tap(XK_a);  // used
    host.tap(XK_F6); // no code of the editor's
    keysAtHost(2);
    EXPECT_EQ(received, (std::vector<std::string>{"press " + std::to_string(XK_F6),
                                                  "release " + std::to_string(XK_F6)}));
    received.clear();
    sink.usesKeys = false;
    host.tap(XK_b); // declined by the sink
    keysAtHost(2);
    EXPECT_EQ(received,
              (std::vector<std::string>{"press " + std::to_string(XK_b), "release " + std::to_string(XK_b)}));
    EXPECT_EQ(X11TestHost::errors, 0);
}

// A host that embeds through GTK's socket forwards the keys of its focus to our window with XSendEvent:
// handed back, an unused key (a Shift) went round between the two windows for ever and starved the editor.
TEST_F(X11ChildWindowGui, KeysTheHostSentAreUsedButNeverSentBack) {
    auto window = x11::X11ChildWindow::open(host.window, 200, 100, &sink);
    ASSERT_TRUE(window);
    XSelectInput(host.display, host.window, KeyPressMask | KeyReleaseMask);
    pump(*window, [&] { return sink.has(x11::X11EventKind::expose); });
    // The sink declines everything, so the only reason left for not passing a key on is that it
    // came through XSendEvent.
    sink.usesKeys = false;
    // Builds the key event by hand and sends it straight to our window, whatever has the focus.
    // The server marks such an event with send_event, which is how a receiver can tell it from a
    // real key.
    const auto sendKey = [&](unsigned long keysym, int type) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = host.display;
        event.xkey.window = window->getWindow();
        event.xkey.root = DefaultRootWindow(host.display);
        event.xkey.keycode = XKeysymToKeycode(host.display, keysym);
        event.xkey.same_screen = True;
        XSendEvent(host.display, window->getWindow(), False, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &event);
    };
    sendKey(XK_b, KeyPress);
    sendKey(XK_b, KeyRelease);
    host.click(20, 30, 1);
    pump(*window, [&] { return sink.has(x11::X11EventKind::buttonUp); });
    host.tap(XK_c); // a real key after the sent one: it goes on, and shows that the sent one did not
    std::vector<unsigned long> atHost;
    // Two entries are enough, the press and release of the real key. An XK_b handed back earlier
    // would stand before them.
    pump(*window, [&] {
        XEvent event;
        while (XCheckWindowEvent(host.display, host.window, KeyPressMask | KeyReleaseMask, &event))
            atHost.push_back(XLookupKeysym(&event.xkey, 0));
        return atHost.size() >= 2;
    });
    EXPECT_EQ(atHost, (std::vector<unsigned long>{XK_c, XK_c}));
    std::vector<int32_t> keys;
    for (const auto& e : sink.events)
        if (e.kind == x11::X11EventKind::keyDown) keys.push_back(e.keyCode);
    EXPECT_EQ(keys, (std::vector<int32_t>{'B', 'C'})) << "the sent key still reaches the editor";
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(X11ChildWindowGui, ButtonsWheelMotionAndKeysArriveTranslated) {
    auto window = x11::X11ChildWindow::open(host.window, 200, 100, &sink);
    ASSERT_TRUE(window);
    pump(*window, [&] { return sink.has(x11::X11EventKind::expose); });
    // Drops what the opening itself reported, so that the checks below start with the first click.
    sink.events.clear();
    host.click(20, 30, 1);
    pump(*window, [&] { return sink.has(x11::X11EventKind::buttonUp); });
    host.click(21, 31, 3);
    // X reports wheel turns as buttons 4 (up) and 5 (down). Each click must give one wheel event,
    // not a press and a release.
    host.click(22, 32, 4);
    host.click(22, 32, 5);
    host.key(XK_Shift_L, true);
    host.tap(XK_a);
    host.key(XK_Shift_L, false);
    host.tap(XK_F6); // not the editor's: never handed on
    host.tap(XK_F1);
    host.moveTo(50, 60);
    // The pointer movement is injected last, so its arrival shows that everything before it has
    // been translated. Two key presses are expected, not three, because F6 has no code.
    pump(*window, [&] {
        int keys = 0;
        for (const auto& e : sink.events)
            keys += e.kind == x11::X11EventKind::keyDown;
        return keys == 2 && sink.events.back().kind == x11::X11EventKind::motion &&
               sink.events.back().x == 50;
    });
    // Motion, expose and focus events are left out, since their number depends on how the server
    // moves the pointer and the focus. Two clicks give four events, the wheel two and the keys
    // two: eight.
    std::vector<x11::X11Event> seen;
    for (const auto& e : sink.events)
        if (e.kind != x11::X11EventKind::motion && e.kind != x11::X11EventKind::expose &&
            e.kind != x11::X11EventKind::focusIn)
            seen.push_back(e);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].kind, x11::X11EventKind::buttonDown);
    EXPECT_EQ(seen[0].x, 20);
    EXPECT_EQ(seen[0].y, 30);
    EXPECT_EQ(seen[0].button, 1);
    EXPECT_EQ(seen[0].modifiers, 0u);
    EXPECT_EQ(seen[1].kind, x11::X11EventKind::buttonUp);
    EXPECT_EQ(seen[2].button, 3);
    // X gives the state just before the event, so a press of button 3 does not contain its own
    // bit; the translation has to add it.
    EXPECT_EQ(seen[2].modifiers, 2u) << "the right button's own press counts";
    EXPECT_EQ(seen[4].kind, x11::X11EventKind::wheel);
    EXPECT_EQ(seen[4].wheelStep, 1.0f);
    EXPECT_EQ(seen[5].wheelStep, -1.0f);
    EXPECT_EQ(seen[6].keyCode, 'A');
    EXPECT_EQ(seen[6].modifiers, 1u);
    EXPECT_STREQ(seen[6].text, "A") << "the character Shift typed";
    EXPECT_EQ(seen[7].keyCode, 'g');
    EXPECT_STREQ(seen[7].text, "") << "a function key types nothing";
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(X11ChildWindowGui, AHostThatDestroysItsWindowFirstCausesNoXErrorAndNothingLeaks) {
    // Taken before the window opens, when the server and the host already hold their descriptors,
    // so a difference at the end belongs to our window.
    const int descriptors = openDescriptorCount();
    auto window = x11::X11ChildWindow::open(host.window, 200, 100, &sink);
    ASSERT_TRUE(window);
    host.destroyWindow();
    pump(*window, [&] { return sink.has(x11::X11EventKind::windowGone); });
    EXPECT_TRUE(window->isGone());
    // Both calls come after the loss was reported. A request naming the destroyed window would
    // draw an X error, so they have to do without one.
    std::vector<uint8_t> pixels(200 * 100 * 4);
    const x11::X11Rect full{0, 0, 200, 100};
    window->present(pixels.data(), 800, 200, 100, &full, 1);
    window->resize(300, 200);
    // Closed here and not at the end of the scope, so that the counts below include its cleanup.
    window.reset();
    EXPECT_EQ(X11TestHost::errors, 0);
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

// Hosts hide an editor's top-level window instead of closing it: the sink hears when any ancestor's mapping
// hides or shows our window, also after the host moved our parent under another window.
TEST_F(X11ChildWindowGui, TheSinkHearsWhenAnAncestorHidesOrShowsTheWindow) {
    Display* display = host.display;
    // Puts a window between the top-level one and ours, so that a parent and a more distant
    // ancestor can be unmapped separately.
    const Window middle = XCreateSimpleWindow(display, host.window, 0, 0, 300, 200, 0, 0, 0);
    // Left unmapped, so that moving the parent under it hides our window although the parent
    // itself is mapped.
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(display, middle);
    XSync(display, False);
    auto window = x11::X11ChildWindow::open(middle, 200, 100, &sink);
    ASSERT_TRUE(window);
    pump(*window, [&] { return sink.has(x11::X11EventKind::expose); });
    EXPECT_TRUE(window->isShown());
    // Gives the reports in order as one string, such as "hidden;shown;", and leaves out other
    // events.
    const auto changes = [this] {
        std::string seen;
        for (const auto& e : sink.events)
            if (e.kind == x11::X11EventKind::hidden || e.kind == x11::X11EventKind::shown)
                seen += e.kind == x11::X11EventKind::hidden ? "hidden;" : "shown;";
        return seen;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown;
    };
    // Each step must reverse the state before it, starting from shown, because each adds exactly
    // one report. XReparentWindow unmaps a mapped window and maps it again, yet only "hidden;" may
    // follow from it. The last step shows that the new ancestor is being followed.
    const Step steps[] = {
        {"the top-level unmapped", [&] { XUnmapWindow(display, host.window); }, false},
        {"the top-level mapped", [&] { XMapWindow(display, host.window); }, true},
        {"the parent unmapped", [&] { XUnmapWindow(display, middle); }, false},
        {"the parent mapped", [&] { XMapWindow(display, middle); }, true},
        {"the parent moved under an unmapped window", [&] { XReparentWindow(display, middle, other, 0, 0); },
         false},
        {"that window mapped", [&] { XMapWindow(display, other); }, true},
    };
    // Grows over the steps and is compared whole, so a doubled or stray report fails at the step
    // that caused it.
    std::string expected;
    for (const Step& step : steps) {
        step.act();
        XSync(display, False);
        expected += step.shown ? "shown;" : "hidden;";
        pump(*window, [&] { return window->isShown() == step.shown; });
        EXPECT_EQ(changes(), expected) << step.what;
    }
    // After the move our window lies beneath `other`, and destroying a window destroys all its
    // descendants. Ours is therefore closed first.
    window.reset();
    XDestroyWindow(display, other);
    XSync(display, False);
    EXPECT_EQ(X11TestHost::errors, 0);
}

// A refused parent must show in the empty result alone, with the error counter still at zero.
TEST_F(X11ChildWindowGui, AParentThatDoesNotExistGivesNoWindowAndNoError) {
    EXPECT_FALSE(x11::X11ChildWindow::open(0x7FFFFF, 100, 100, &sink));
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(X11ChildWindowGui, AHundredOpeningsLeaveTheSameResources) {
    std::vector<uint8_t> pixels(120 * 80 * 4, 0x40);
    const x11::X11Rect full{0, 0, 120, 80};
    // One whole life of a window: it is destroyed when the lambda returns. The present does not
    // wait for an expose event, so drawing right after opening is covered too.
    auto cycle = [&] {
        auto window = x11::X11ChildWindow::open(host.window, 120, 80, &sink);
        ASSERT_TRUE(window);
        window->present(pixels.data(), 480, 120, 80, &full, 1);
        window->processEvents();
    };
    // One opening goes before the count, so that descriptors opened once and then kept are not
    // taken for a leak.
    cycle();
    const int descriptors = openDescriptorCount();
    for (int i = 0; i < 100; ++i)
        cycle();
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_EQ(host.childCount(), 0);
    EXPECT_EQ(X11TestHost::errors, 0);
}

} // namespace
