#pragma once

#include <X11/Xlib.h>

namespace x11 {

// Catches the X errors of our own calls on one connection for as long as it lives: the host may have
// destroyed the window we embed in at any moment, and Xlib's default handler ends the process. The host's
// handler comes back when the trap goes (its life is one call sequence, never longer), and errors of other
// connections still reach it. Traps do not nest across threads: [GUI thread] only.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    // Waits for the server's answer to every call made while the trap was set, then restores the handler.
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Whether one of our calls failed so far (waits for the server's answer first).
    bool failed();

private:
    Display* display;
    XErrorHandler previous;
    X11ErrorTrap* outer;
    bool error = false;

    static int handle(Display* display, XErrorEvent* event);
};

} // namespace x11
