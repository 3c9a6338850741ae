#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/x11/X11ChildWindow.h"

namespace x11 {

// The keys a popup menu understands; everything else is `other`.
enum class PopupKey { other, up, down, left, right, accept, escape };

enum class PopupEventKind { press, release, motion, key, expose };

// One event of a popup's windows. Pointer positions are on the screen (root coordinates), whatever window
// the pointer is over, so a menu and its submenus hit-test in one space.
struct PopupEvent {
    PopupEventKind kind = PopupEventKind::motion;
    unsigned long window = 0; // expose: the window to show again
    int32_t x = 0, y = 0;     // press, release, motion: the pointer on the screen
    int32_t button = 0;       // 1-3
    PopupKey key = PopupKey::other;
    uint32_t modifiers = 0; // editorModifiers
};

// The work area of the current desktop from the values of the root window's _NET_WORKAREA (x, y, width,
// height per desktop) and _NET_CURRENT_DESKTOP (-1 when unknown: the first desktop), kept inside `screen`.
// The values come from whatever client set the property: a missing, short or empty area, or one that lies
// outside the screen, gives the screen. [any thread]
X11Rect workAreaFromProperty(const long* values, unsigned long count, long desktop, const X11Rect& screen);

// The override-redirect windows of a popup menu and its submenus, on a connection of their own: they may
// leave the editor's window and are placed by us (no window manager decorates or moves them). While the
// menu is open the connection grabs pointer and keyboard, so a press anywhere on the screen reaches the
// menu and can close it; a grab refused because another client holds one (the editor's own button press
// that opened the menu) is tried again at every processEvents. The windows show 32-bit B, G, R, A
// buffers. The destructor ungrabs and leaves nothing behind. [GUI thread] for everything; nothing waits
// for the server but the round trips of the error traps.
class X11PopupWindows {
public:
    // Null when the display cannot be opened. `display` null: $DISPLAY.
    static std::unique_ptr<X11PopupWindows> open(const char* display = nullptr);
    ~X11PopupWindows();
    X11PopupWindows(const X11PopupWindows&) = delete;
    X11PopupWindows& operator=(const X11PopupWindows&) = delete;

    // The work area of the screen (the whole screen when no window manager publishes one).
    X11Rect getWorkArea();
    // The pointer on the screen; false when it is on another screen.
    bool getPointer(int32_t& x, int32_t& y);
    // Whether a pointer button is held down (anywhere on the screen).
    bool isButtonHeld();
    // A mapped window at `rect` (screen pixels, at least 1 x 1); 0 when it could not be made.
    unsigned long createWindow(const X11Rect& rect);
    void destroyWindow(unsigned long window);
    // Shows the buffer (`width` x `height` pixels, `strideBytes` apart) in `window` from its top left.
    void present(unsigned long window, const uint8_t* pixels, int32_t strideBytes, int32_t width,
                 int32_t height);
    // Appends every event that arrived to `out`; never waits for more. Grabs when not yet grabbed and a
    // window exists.
    void processEvents(std::vector<PopupEvent>& out);
    bool isGrabbed() const { return grabbed; }
    int getFileDescriptor() const;

private:
    struct Impl;
    explicit X11PopupWindows(std::unique_ptr<Impl> impl);
    void tryGrab();
    void ungrab();
    void translate(void* event, std::vector<PopupEvent>& out);

    std::unique_ptr<Impl> impl;
    std::vector<unsigned long> windows;
    bool grabbed = false;
};

} // namespace x11
