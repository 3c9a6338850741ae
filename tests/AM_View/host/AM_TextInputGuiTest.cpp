// The editor's text input in its own window under an X server of the test's own: keys and clicks sent
// through XTest reach the in-place edit and the text dialog as typed characters and editing keys.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/host/AM_WindowsWindow.h"
#include "support/DialogEditor.h"
#include "support/XvfbServer.h"

namespace {

using Action = std::function<void(X11TestHost&)>;

// Nothing is sent yet: the key is copied into the action, and run() later supplies the host. That
// lets a table row hold its whole input as a list.
Action tap(unsigned long keysym) {
    return [keysym](X11TestHost& host) { host.tap(keysym); };
}
Action shifted(unsigned long keysym) {
    // Shift must be down before the tap and up after it, or the following actions would be shifted
    // too.
    return [keysym](X11TestHost& host) {
        host.key(XK_Shift_L, true);
        host.tap(keysym);
        host.key(XK_Shift_L, false);
    };
}
Action clickAt(int32_t x, int32_t y) {
    return [x, y](X11TestHost& host) { host.click(x, y); };
}

class TextInputGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        // The error count is shared by all hosts, so it is set back before each test.
        X11TestHost::errors = 0;
        window = AM_WindowsWindow::create(960, 440, host.window, editor.viewMan.get());
        ASSERT_TRUE(window);
        // Keys go to the window under the pointer (there is no window manager).
        host.moveTo(600, 400);
    }
    // Sends every action first and only then lets the window work through them. The list must end
    // the modal session itself, by Return, Escape, a click elsewhere or the OK button; otherwise
    // the wait runs out and the assertion fails.
    void run(const std::vector<Action>& actions) {
        for (const Action& action : actions)
            action(host);
        ASSERT_TRUE(
            pumpUntil([&] { window->idle(); }, [&] { return editor.viewMan->getModalSession() == nullptr; }));
    }

    // The server has to be up before the host connects to it. The window is declared last and so
    // destroyed first, before the view manager it was given.
    XvfbServer server;
    X11TestHost host{1000, 500};
    DialogEditorOf<AM_Linux_ViewMan> editor;
    std::unique_ptr<AM_WindowsWindow> window;
};

TEST_F(TextInputGui, TheInPlaceEditTakesKeysAndClicksFromTheServer) {
    // The old text starts out selected, so the first letter replaces it: a, b, Backspace, c leaves
    // "ac". In the arrow row, End and two shifted Lefts select "ld", and z turns "old" into "oz".
    // Escape leaves the buffer as it was.
    const struct {
        const char* name;
        std::vector<Action> actions;
        const char* expected;
    } rows[] = {
        {"typed over the selection",
         {tap(XK_a), tap(XK_b), tap(XK_BackSpace), tap(XK_c), tap(XK_Return)},
         "ac"},
        {"Escape", {tap(XK_x), tap(XK_Escape)}, "old"},
        {"End and Backspace", {tap(XK_End), tap(XK_BackSpace), tap(XK_KP_Enter)}, "ol"},
        {"Home and Delete", {tap(XK_Home), tap(XK_Delete), tap(XK_Return)}, "ld"},
        {"Shift types capitals", {shifted(XK_h), tap(XK_i), shifted(XK_exclam), tap(XK_Return)}, "Hi!"},
        {"Shift and the arrows select",
         {tap(XK_End), shifted(XK_Left), shifted(XK_Left), tap(XK_z), tap(XK_Return)},
         "oz"},
        {"a click elsewhere", {tap(XK_q), clickAt(900, 420)}, "q"},
    };
    for (const auto& row : rows) {
        // A fresh buffer for each row, so no result carries over. The edit writes into it, and it
        // stays alive because run() waits for the session to end.
        char buffer[32] = "old";
        ASSERT_TRUE(editor.viewMan->createTextInputWindow(editor.control("Delay_TapL_Knob"), sizeof buffer,
                                                          buffer, nullptr));
        run(row.actions);
        EXPECT_STREQ(buffer, row.expected) << row.name;
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(TextInputGui, TheTwoLineDialogTakesReturnAsANewLineAndItsOkButtonFromAClick) {
    char buffer[64] = "";
    ASSERT_TRUE(editor.viewMan->beginTextInput(nullptr, sizeof buffer, buffer, nullptr, true));
    AM_ViewControl* ok = editor.control("FormOkButton");
    ASSERT_NE(ok, nullptr);
    // The button's place is read after the dialog has opened, and the click goes to its centre in
    // whole pixels.
    const AM_Rect b = ok->getBounds();
    run({tap(XK_a), tap(XK_Return), tap(XK_b),
         clickAt(static_cast<int32_t>(b.x + b.width / 2), static_cast<int32_t>(b.y + b.height / 2))});
    // Had Return confirmed the dialog, the session would have ended before b was typed; the line
    // break shows it went into the text.
    EXPECT_STREQ(buffer, "a\nb");
}

} // namespace
