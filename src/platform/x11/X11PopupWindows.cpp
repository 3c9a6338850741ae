/*
 * Puts popup windows on an X connection of their own and turns their input into PopupEvent
 * records. open connects, createWindow maps windows that the window manager leaves alone, present
 * copies pixels into one, and processEvents, called repeatedly, drains the queue through
 * translate. The list of live windows is shared state: it decides which ids present and
 * destroyWindow accept, whether a grab is attempted and which window holds it. Pointer and
 * keyboard are grabbed while popups are up and released with the last one. Requests that may fail
 * on the server run inside an X11ErrorTrap, which must end before the connection closes.
 */
#include "platform/x11/X11PopupWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/x11/X11ErrorTrap.h"

namespace x11 {

namespace {

struct PopupKeyRow {
    KeySym keysym;
    PopupKey key;
};
constexpr PopupKeyRow kPopupKeys[] = {
    {XK_Up, PopupKey::up},           {XK_KP_Up, PopupKey::up},       {XK_Down, PopupKey::down},
    {XK_KP_Down, PopupKey::down},    {XK_Left, PopupKey::left},      {XK_KP_Left, PopupKey::left},
    {XK_Right, PopupKey::right},     {XK_KP_Right, PopupKey::right}, {XK_Return, PopupKey::accept},
    {XK_KP_Enter, PopupKey::accept}, {XK_space, PopupKey::accept},   {XK_Escape, PopupKey::escape},
};

// translate has a case for each event type selected here; a type added to this mask is dropped
// there until it gets one.
constexpr long kPopupEventMask =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;

// The position of the lowest set bit of `mask`, and the largest value under it.
unsigned long placeChannel(uint8_t value, unsigned long mask) {
    // Without this return the loop below would never find a set bit.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    // Scales 0..255 to the channel's range, rounding to nearest. With mask 0xF800 the shift is 11
    // and max is 31, so 128 gives (3968 + 127) / 255 = 16, placed as 0x8000; 255 gives the full
    // 31.
    return ((static_cast<unsigned long>(value) * max + 127) / 255) << shift;
}

// Reads a 32-bit CARDINAL property of `window` into `out`; false when it is missing or of another kind.
bool readCardinals(Display* display, Window window, Atom property, std::vector<long>& out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // 1024 longs are 256 desktops; a longer list is cut, never read past.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success)
        return false;
    // Success alone proves little: the call also succeeds for a missing property, with type None,
    // and for one of another type. An empty property passes with a count of 0, so callers must
    // expect an empty list.
    const bool ok = type == XA_CARDINAL && format == 32 && data != nullptr;
    if (ok) {
        const long* values = reinterpret_cast<const long*>(data); // Xlib hands format 32 out as longs
        out.assign(values, values + count);
    }
    // Xlib's buffer is freed on the refused path too, where `out` stays as it was.
    if (data != nullptr) XFree(data);
    return ok;
}

} // namespace

X11Rect workAreaFromProperty(const long* values, unsigned long count, long desktop, const X11Rect& screen) {
    if (values == nullptr) return screen;
    // Four values make one desktop's area: x, y, width, height. An incomplete group at the end is
    // dropped, so 7 values count as one area.
    const unsigned long areas = count / 4;
    const unsigned long index =
        desktop >= 0 && static_cast<unsigned long>(desktop) < areas ? static_cast<unsigned long>(desktop) : 0;
    // An unknown desktop (-1) or one past the list has fallen back to area 0; this catches the
    // list without even that one.
    if (index >= areas) return screen;
    // The values may be anything: each is first brought into the 32-bit range, so the sums below fit.
    const auto coordinate = [&](int i) {
        return std::clamp<int64_t>(values[index * 4 + static_cast<unsigned long>(i)], INT32_MIN, INT32_MAX);
    };
    const int64_t x = coordinate(0), y = coordinate(1), width = coordinate(2), height = coordinate(3);
    // Cuts the area to the screen. On a 1920x1080 screen at 0,0 the values 0, 27, 3000, 1053 give
    // right = 1920 and bottom = 1080, hence 0, 27, 1920, 1053. An area that misses the screen
    // altogether yields the whole screen instead.
    const int64_t left = std::max<int64_t>(x, screen.x);
    const int64_t top = std::max<int64_t>(y, screen.y);
    const int64_t right = std::min<int64_t>(x + width, static_cast<int64_t>(screen.x) + screen.width);
    const int64_t bottom = std::min<int64_t>(y + height, static_cast<int64_t>(screen.y) + screen.height);
    if (width <= 0 || height <= 0 || right <= left || bottom <= top) return screen;
    return X11Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                   static_cast<int32_t>(bottom - top)};
}

struct X11PopupWindows::Impl {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    // Created on the root window, so it fits windows of the root's depth; createWindow uses the
    // default depth, which is the same.
    GC gc = nullptr;
};

// Null when the display cannot be opened. On success the object owns the connection and closes it
// in the destructor.
std::unique_ptr<X11PopupWindows> X11PopupWindows::open(const char* displayName) {
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(displayName);
    if (impl->display == nullptr) return nullptr;
    impl->screen = DefaultScreen(impl->display);
    impl->root = RootWindow(impl->display, impl->screen);
    impl->visual = DefaultVisual(impl->display, impl->screen);
    impl->depth = DefaultDepth(impl->display, impl->screen);
    impl->gc = XCreateGC(impl->display, impl->root, 0, nullptr);
    return std::unique_ptr<X11PopupWindows>(new X11PopupWindows(std::move(impl)));
}

X11PopupWindows::X11PopupWindows(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

X11PopupWindows::~X11PopupWindows() {
    Display* display = impl->display;
    {
        // The trap's destructor still talks to the server, so this block has to close before
        // XCloseDisplay.
        X11ErrorTrap trap(display);
        ungrab();
        for (unsigned long window : windows)
            XDestroyWindow(display, window);
        XFreeGC(display, impl->gc);
    }
    XCloseDisplay(display);
}

// For the caller's poll. Events that Xlib has already queued, for instance during a trap's round
// trip, no longer make the descriptor readable; processEvents picks those up as well.
int X11PopupWindows::getFileDescriptor() const {
    return ConnectionNumber(impl->display);
}

X11Rect X11PopupWindows::getWorkArea() {
    Display* display = impl->display;
    const X11Rect screen{0, 0, DisplayWidth(display, impl->screen), DisplayHeight(display, impl->screen)};
    X11ErrorTrap trap(display);
    std::vector<long> area, desktop;
    if (!readCardinals(display, impl->root, XInternAtom(display, "_NET_WORKAREA", False), area))
        return screen;
    // Without a current desktop, -1 is passed on and the first area is taken. With desktop 1 and 8
    // values, values 4 to 7 are used.
    const bool known =
        readCardinals(display, impl->root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), desktop) &&
        !desktop.empty();
    return workAreaFromProperty(area.data(), area.size(), known ? desktop[0] : -1, screen);
}

bool X11PopupWindows::getPointer(int32_t& x, int32_t& y) {
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // False means the pointer is on another screen; x and y are then left untouched.
    if (XQueryPointer(impl->display, impl->root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY,
                      &mask) == False)
        return false;
    x = rootX;
    y = rootY;
    return true;
}

bool X11PopupWindows::isButtonHeld() {
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // The result is not needed: the button state is reported even with the pointer on another
    // screen, and the mask starts at 0, which reads as no button held.
    XQueryPointer(impl->display, impl->root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

unsigned long X11PopupWindows::createWindow(const X11Rect& rect) {
    if (rect.width < 1 || rect.height < 1) return 0;
    Display* display = impl->display;
    XSetWindowAttributes attributes{};
    // The window manager neither places nor focuses such a window, so its keys arrive through the
    // keyboard grab.
    attributes.override_redirect = True;
    attributes.event_mask = kPopupEventMask;
    attributes.background_pixel = WhitePixel(display, impl->screen);
    attributes.save_under = True;
    X11ErrorTrap trap(display);
    const Window window =
        XCreateWindow(display, impl->root, rect.x, rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height), 0, impl->depth, InputOutput, impl->visual,
                      CWOverrideRedirect | CWEventMask | CWBackPixel | CWSaveUnder, &attributes);
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom popupMenu = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&popupMenu), 1);
    XMapRaised(display, window);
    // XCreateWindow hands out an id before the server has seen the request, so only this round
    // trip tells whether it worked. Until then the id must not enter `windows`.
    if (trap.failed()) return 0;
    windows.push_back(window);
    return window;
}

void X11PopupWindows::destroyWindow(unsigned long window) {
    auto found = std::find(windows.begin(), windows.end(), window);
    // Zero, foreign or already destroyed ids end here, so a second call does nothing.
    if (found == windows.end()) return;
    windows.erase(found);
    X11ErrorTrap trap(impl->display);
    XDestroyWindow(impl->display, window);
    if (windows.empty()) ungrab();
}

void X11PopupWindows::present(unsigned long window, const uint8_t* pixels, int32_t strideBytes, int32_t width,
                              int32_t height) {
    // Rows hold 4 bytes per pixel and may be padded, but never shorter than the width.
    if (pixels == nullptr || width < 1 || height < 1 || strideBytes < width * 4) return;
    if (std::find(windows.begin(), windows.end(), window) == windows.end()) return;
    Display* display = impl->display;
    XImage* image = XCreateImage(display, impl->visual, static_cast<unsigned>(impl->depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return;
    // malloc is required, since XDestroyImage releases this buffer with free. The size comes from
    // Xlib's own bytes_per_line, which can differ from strideBytes.
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return;
    }
    // The input bytes are blue, green, red and an ignored fourth. When the image has this very
    // layout, bytes 10 20 30 (hex) already read as 0x302010 and rows are copied whole; otherwise
    // each pixel is rebuilt from the visual's masks.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                        image->blue_mask == 0xFF;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(strideBytes);
        if (direct) {
            std::memcpy(image->data + static_cast<size_t>(y) * image->bytes_per_line, row,
                        static_cast<size_t>(width) * 4);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + x * 4;
            XPutPixel(image, x, y,
                      placeChannel(p[2], image->red_mask) | placeChannel(p[1], image->green_mask) |
                          placeChannel(p[0], image->blue_mask));
        }
    }
    X11ErrorTrap trap(display);
    XPutImage(display, window, impl->gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    // XPutImage has copied the pixels into its requests by now, so image and buffer can go at
    // once.
    XDestroyImage(image);
}

// A grab fails while the window is not yet viewable or another client holds one, so processEvents
// tries again on each call until it succeeds.
void X11PopupWindows::tryGrab() {
    if (grabbed || windows.empty()) return;
    Display* display = impl->display;
    const Window window = windows.front();
    // owner_events: the pointer over any of our windows reports there, elsewhere to the first window.
    const int pointer =
        XGrabPointer(display, window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer != GrabSuccess) return;
    if (XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
        // Both grabs or neither: `grabbed` stands for the pair, and a pointer grab kept alone
        // would never be released by ungrab.
        XUngrabPointer(display, CurrentTime);
        return;
    }
    grabbed = true;
}

void X11PopupWindows::ungrab() {
    if (!grabbed) return;
    XUngrabKeyboard(impl->display, CurrentTime);
    XUngrabPointer(impl->display, CurrentTime);
    // Sends the release now; left in the output buffer, it would keep input from other clients
    // until the next flush.
    XFlush(impl->display);
    grabbed = false;
}

void X11PopupWindows::processEvents(std::vector<PopupEvent>& out) {
    Display* display = impl->display;
    {
        // The trap covers the grab only. Events read in during its round trip wait in the queue
        // for the loop below, which appends to `out` without clearing it.
        X11ErrorTrap trap(display);
        tryGrab();
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        translate(&event, out);
    }
}

void X11PopupWindows::translate(void* raw, std::vector<PopupEvent>& out) {
    XEvent& event = *static_cast<XEvent*>(raw);
    PopupEvent e;
    switch (event.type) {
    case Expose:
        if (event.xexpose.count != 0) return; // one repaint for a run of exposures
        e.kind = PopupEventKind::expose;
        e.window = event.xexpose.window;
        break;
    case ButtonPress:
    case ButtonRelease:
        // Wheel steps arrive as buttons 4 and up and are dropped here, though isButtonHeld does
        // count 4 and 5.
        if (event.xbutton.button < Button1 || event.xbutton.button > Button3) return;
        e.kind = event.type == ButtonPress ? PopupEventKind::press : PopupEventKind::release;
        // Root coordinates, as getPointer gives them, stay comparable whichever popup the grab
        // reports the event to.
        e.x = event.xbutton.x_root;
        e.y = event.xbutton.y_root;
        e.button = static_cast<int32_t>(event.xbutton.button);
        e.modifiers = editorModifiers(event.xbutton.state);
        break;
    case MotionNotify:
        e.kind = PopupEventKind::motion;
        e.x = event.xmotion.x_root;
        e.y = event.xmotion.y_root;
        break;
    case KeyPress: {
        e.kind = PopupEventKind::key;
        KeySym keysym = NoSymbol;
        char text[8];
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        // A key without a row is still delivered, with e.key at its default. Num Lock matters:
        // keypad 8 gives XK_KP_Up without it, but XK_KP_8, which has no row, with it.
        for (const PopupKeyRow& row : kPopupKeys)
            if (row.keysym == keysym) e.key = row.key;
        e.modifiers = editorModifiers(event.xkey.state);
        break;
    }
    default:
        return;
    }
    out.push_back(e);
}

} // namespace x11
