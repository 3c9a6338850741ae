// The error trap on a connection of its own under an X server of the test's own: which errors it keeps
// and which it hands to the handler that was there before, also when it skips its opening round trip.

#include <gtest/gtest.h>

#include "platform/x11/X11ErrorTrap.h"
#include "support/XvfbServer.h"

namespace {

int errorsBeforeTrap = 0;
int countErrorBeforeTrap(Display*, XErrorEvent*) {
    ++errorsBeforeTrap;
    return 0;
}

// A request the server refuses: no window has this ID on a fresh server.
void failingRequest(Display* display) {
    XMapWindow(display, static_cast<Window>(0x3ffffe));
}

class X11ErrorTrapGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        display = XOpenDisplay(server.display.c_str());
        ASSERT_NE(display, nullptr);
        errorsBeforeTrap = 0;
        hostHandler = XSetErrorHandler(&countErrorBeforeTrap);
    }
    void TearDown() override {
        XSetErrorHandler(hostHandler);
        if (display != nullptr) XCloseDisplay(display);
    }

    XvfbServer server;
    Display* display = nullptr;
    XErrorHandler hostHandler = nullptr;
};

TEST_F(X11ErrorTrapGui, KeepsItsOwnErrorsAndLeavesEarlierOnesToTheHandlerBefore) {
    struct Case {
        const char* name;
        bool failBefore, syncBefore, failInside;
        int handlerErrors;
        bool trapFailed;
    };
    const Case cases[] = {
        // Nothing outstanding when the trap opens: it skips its round trip and still sees its own error.
        {"synced, fails inside", false, true, true, 0, true},
        {"synced, nothing fails", false, true, false, 0, false},
        // An unanswered failing request from before the trap is not the trap's.
        {"earlier failure unanswered", true, false, false, 1, false},
        {"earlier failure unanswered, fails inside", true, false, true, 1, true},
        {"earlier failure answered", true, true, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errorsBeforeTrap = 0;
        if (c.failBefore) failingRequest(display);
        if (c.syncBefore) XSync(display, False);
        bool failed = false;
        {
            x11::X11ErrorTrap trap(display);
            if (c.failInside) failingRequest(display);
            failed = trap.failed();
        }
        EXPECT_EQ(failed, c.trapFailed);
        EXPECT_EQ(errorsBeforeTrap, c.handlerErrors);
        // The handler from before is back once the trap is gone.
        failingRequest(display);
        XSync(display, False);
        EXPECT_EQ(errorsBeforeTrap, c.handlerErrors + 1);
    }
}

} // namespace
