#include "platform/x11/X11ErrorTrap.h"

namespace x11 {

namespace {
// The innermost trap of this thread; the handler consults it.
thread_local X11ErrorTrap* current = nullptr;
} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : display(display), outer(current) {
    // Errors of earlier calls are not ours to swallow: wait for the server to answer them first, unless
    // it has already answered every request sent (a present after a present needs no round trip here).
    if (XNextRequest(display) - 1 != LastKnownRequestProcessed(display)) XSync(display, False);
    previous = XSetErrorHandler(&X11ErrorTrap::handle);
    current = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display, False);
    current = outer;
    XSetErrorHandler(previous);
}

bool X11ErrorTrap::failed() {
    XSync(display, False);
    return error;
}

int X11ErrorTrap::handle(Display* display, XErrorEvent* event) {
    for (X11ErrorTrap* trap = current; trap != nullptr; trap = trap->outer) {
        if (trap->display == display) {
            trap->error = true;
            return 0;
        }
    }
    // Not our connection: whatever the host installed before us decides.
    X11ErrorTrap* outermost = current;
    while (outermost != nullptr && outermost->outer != nullptr)
        outermost = outermost->outer;
    if (outermost != nullptr && outermost->previous != nullptr) return outermost->previous(display, event);
    return 0;
}

} // namespace x11
