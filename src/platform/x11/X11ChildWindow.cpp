/*
 * Runs a child window inside a host's X11 window over a connection of its own: it turns X events
 * into X11Event values for a sink and puts the caller's pixels on the window. open connects,
 * creates and maps the window; after that the event calls offer what arrives first to the filters,
 * then to the check for mapping changes, then to translate. Keys the sink does not take go on to
 * the host through passKeyOn. present keeps a client-side image that also serves as the memory of
 * what the window shows, so unchanged rows need not be sent again. Once the window is reported
 * destroyed, `gone` makes drawing, resizing and key passing return early.
 */
#include "platform/x11/X11ChildWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>

#include "platform/x11/X11ErrorTrap.h"

namespace x11 {

namespace {

struct KeyRow {
    KeySym keysym;
    // The function keys use lowercase letters as codes. These cannot collide with the letter keys,
    // because editorKeyCode gives those in upper case.
    int32_t code;
};
// The editor's keys: arrows, Escape, the function keys it uses, and the editing keys of its text fields.
constexpr KeyRow kKeyTable[] = {
    {XK_Left, 28},     {XK_Right, 29}, {XK_Up, 30},      {XK_Down, 31}, {XK_Escape, 27}, {XK_F1, 'g'},
    {XK_F2, 'c'},      {XK_F3, 's'},   {XK_F4, 'i'},     {XK_F5, 'h'},  {XK_Return, 13}, {XK_KP_Enter, 13},
    {XK_BackSpace, 8}, {XK_Tab, 9},    {XK_Delete, 127}, {XK_Home, 1},  {XK_End, 4},
};

// StructureNotifyMask brings the size changes, the destruction and the map, unmap and reparent
// events of our own window; those of its ancestors are selected in watchAncestors.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;

// The value of an 8-bit channel placed under `mask`.
unsigned long channel(uint8_t value, unsigned long mask) {
    // Without a set bit the loop below would find no place to stop.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    // Scales 0..255 to 0..max with rounding. For the mask 0xF800 the shift is 11 and max is 31:
    // the value 128 gives (3968 + 127) / 255 = 16, and 255 gives the full 31.
    return ((static_cast<unsigned long>(value) * max + 127) / 255) << shift;
}

// How far up from the parent a passed key looks for a window that takes it, and how many ancestors the
// window watches.
constexpr int kKeyReceiverDepth = 16;

// The window a key we pass on goes to: the nearest of `parent` and its ancestors below the root on which a
// client selected `mask`, the window the server's own propagation would deliver it to; `parent` when there
// is none. The event must name that window: a toolkit takes only events of windows it knows, and drops
// those of a plain window that a host put between its own and ours (as one embeds a VST 2.4 editor).
Window keyReceiver(Display* display, Window parent, long mask) {
    // The windows asked here belong to other clients and can vanish between two calls, so the
    // caller has to hold an X11ErrorTrap, as passKeyOn does.
    Window window = parent;
    for (int depth = 0; depth < kKeyReceiverDepth; ++depth) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) break;
        if ((attributes.all_event_masks & mask) != 0) return window;
        // The server's propagation would end at this window, so nothing above it may get the key;
        // the answer falls back to `parent`.
        if ((attributes.do_not_propagate_mask & mask) != 0) break;
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &up, &children, &count) == 0) break;
        // XQueryTree allocates the list of children even though only the parent is wanted here.
        if (children != nullptr) XFree(children);
        if (up == 0 || up == root) break;
        window = up;
    }
    return parent;
}

// Appends the UTF-8 bytes of `code` (a Unicode code point below 0x110000).
void appendUtf8(uint32_t code, char* out, std::size_t& length) {
    // The caller must leave room for up to four bytes at `length`; nothing is checked here and no
    // terminator is written. For example 0xE9 becomes 0xC3 0xA9.
    if (code < 0x80) {
        out[length++] = static_cast<char>(code);
    } else if (code < 0x800) {
        out[length++] = static_cast<char>(0xC0 | (code >> 6));
        out[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out[length++] = static_cast<char>(0xE0 | (code >> 12));
        out[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out[length++] = static_cast<char>(0xF0 | (code >> 18));
        out[length++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[length++] = static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The printable characters the key typed, in UTF-8: the keysym's own character for the keysyms that name a
// Unicode character, else what XLookupString gives (Latin-1) for the keyboard's layout and modifiers.
// Control characters (Backspace, Ctrl+C, ...) type nothing: they reach the editor as key codes.
void typedText(XKeyEvent& key, char (&text)[X11Event::kTextBytes]) {
    char latin1[8] = {};
    KeySym keysym = NoSymbol;
    // This keysym has the modifiers applied, unlike the one translate looks up for the key code.
    const int count = XLookupString(&key, latin1, sizeof latin1, &keysym, nullptr);
    std::size_t length = 0;
    constexpr unsigned long kUnicodeKeysyms = 0x01000000;
    // The keysym 0x010020AC, for example, stands for U+20AC and gives three bytes. Starting at
    // 0x20 keeps the first control characters out.
    if (keysym >= kUnicodeKeysyms + 0x20 && keysym < kUnicodeKeysyms + 0x110000) {
        appendUtf8(static_cast<uint32_t>(keysym - kUnicodeKeysyms), text, length);
    } else {
        // A Latin-1 character takes at most two bytes in UTF-8, so the bound leaves space for one
        // more character and the terminator.
        for (int i = 0; i < count && length + 2 < sizeof text; ++i) {
            const auto c = static_cast<unsigned char>(latin1[i]);
            if (c >= 0x20 && c != 0x7F) appendUtf8(c, text, length);
        }
    }
    text[length] = '\0';
}

} // namespace

// Both cases of a letter give its upper case code, so Shift and Caps Lock make no difference to
// the key's identity. 0 means that the editor has no code for the key, which translate relies on
// when it decides whether to pass the key on.
int32_t editorKeyCode(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int32_t>(keysym - XK_a + 'A');
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int32_t>(keysym - XK_A + 'A');
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int32_t>(keysym - XK_0 + '0');
    for (const KeyRow& row : kKeyTable)
        if (row.keysym == keysym) return row.code;
    return 0;
}

// The right button and the Mod4 key set the same bit, so the receiver cannot tell them apart.
uint32_t editorModifiers(unsigned int state) {
    uint32_t bits = 0;
    if ((state & ShiftMask) != 0) bits |= kModShift;
    if ((state & (Button3Mask | Mod4Mask)) != 0) bits |= kModSecondary;
    if ((state & ControlMask) != 0) bits |= kModControl;
    if ((state & Mod1Mask) != 0) bits |= kModAlt;
    return bits;
}

// The Xlib side of the window. The connection, the graphics context, the image and its segment are
// owned here and released by the destructor of X11ChildWindow; the sink and the filters belong to
// others and must outlive their use.
struct X11ChildWindow::Impl {
    Display* display = nullptr;
    Window parent = 0;
    // The key codes whose press went on to the parent: their releases follow it there.
    std::bitset<256> passedKeys;
    X11EventSink* sink = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // Null until ensureImage first makes one. Its pixels lie in `segment` while sharedMemory is
    // set, otherwise in malloc'd memory.
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    // Starts from the server's answer in open and is cleared for good when a segment cannot be set
    // up or attached.
    bool shmAvailable = false;
    std::vector<X11EventFilter*> filters;
    std::vector<Window> ancestors; // from the parent up, below the root
};

// Gives null when the size is below 1, the display cannot be opened, the parent does not answer,
// or a request on the new window fails.
std::unique_ptr<X11ChildWindow> X11ChildWindow::open(unsigned long parent, int32_t width, int32_t height,
                                                     X11EventSink* sink, const char* displayName) {
    if (width < 1 || height < 1) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(displayName);
    if (impl->display == nullptr) return nullptr;
    impl->sink = sink;
    impl->parent = parent;
    // From here on an early return cleans up through the destructor, which skips the window and
    // the graphics context as long as they are not set.
    std::unique_ptr<X11ChildWindow> self(new X11ChildWindow(std::move(impl)));
    Display* display = self->impl->display;
    XWindowAttributes parentAttributes{};
    {
        // The parent's id comes from outside and may name no window; the error is caught here,
        // before anything is created under it.
        X11ErrorTrap trap(display);
        const Status ok = XGetWindowAttributes(display, parent, &parentAttributes);
        if (trap.failed() || ok == 0) return nullptr;
    }
    XSetWindowAttributes attributes{};
    attributes.event_mask = kEventMask;
    attributes.background_pixmap = None; // the host's background never flashes over our pixels
    X11ErrorTrap trap(display);
    const Window window =
        XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
    if (trap.failed() || window == 0) return nullptr;
    self->window = window;
    self->windowWidth = width;
    self->windowHeight = height;
    const Atom embedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    // Xlib takes format 32 data as an array of long, also where a long has 64 bits, so the
    // elements must not be int32_t.
    const long info[2] = {0, 1}; // protocol version 0, XEMBED_MAPPED
    XChangeProperty(display, window, embedInfo, embedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    // Depth and visual were copied from the parent, so they are read back here: the images put on
    // the window must have the same ones.
    XWindowAttributes own{};
    XGetWindowAttributes(display, window, &own);
    self->impl->visual = own.visual;
    self->impl->depth = own.depth;
    self->impl->gc = XCreateGC(display, window, 0, nullptr);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    self->impl->shmAvailable = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
    XMapWindow(display, window);
    if (trap.failed()) return nullptr;
    self->watchAncestors();
    return self;
}

// Rebuilds the list of windows above ours and selects their structure events. This is needed
// because unmapping an ancestor hides our window without any unmap event of its own. After a
// reparenting, windows of the old chain may still send events, but changesMapping no longer finds
// them in the list.
void X11ChildWindow::watchAncestors() {
    Display* display = impl->display;
    X11ErrorTrap trap(display);
    impl->ancestors.clear();
    Window current = window;
    for (int depth = 0; depth < kKeyReceiverDepth; ++depth) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, current, &root, &up, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        if (up == 0 || up == root) break;
        // This connection's own selection on the host's window: the host's selections stay as they are.
        XSelectInput(display, up, StructureNotifyMask);
        impl->ancestors.push_back(up);
        current = up;
    }
}

// True for events that can change whether the window is viewable, on the window itself or on a
// watched ancestor. `raw` must point to an XEvent.
bool X11ChildWindow::changesMapping(const void* raw) const {
    const XEvent& event = *static_cast<const XEvent*>(raw);
    if (event.type != MapNotify && event.type != UnmapNotify && event.type != ReparentNotify) return false;
    return event.xany.window == window || std::find(impl->ancestors.begin(), impl->ancestors.end(),
                                                    event.xany.window) != impl->ancestors.end();
}

// Asks the server for the present state instead of deriving it from the events. It runs once after
// a batch, so an unmap and a map in the same batch send the sink nothing when the window ends up
// as it was.
void X11ChildWindow::updateShown() {
    mappingChanged = false;
    const bool viewable = isViewable();
    if (viewable == shown || gone) return;
    shown = viewable;
    X11Event out;
    out.kind = viewable ? X11EventKind::shown : X11EventKind::hidden;
    if (impl->sink != nullptr) impl->sink->handleX11Event(out);
}

X11ChildWindow::X11ChildWindow(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

X11ChildWindow::~X11ChildWindow() {
    Display* display = impl->display;
    {
        // The trap's closing round trip needs the connection, so its block has to end before
        // XCloseDisplay.
        X11ErrorTrap trap(display);
        releaseImage();
        if (impl->gc != nullptr) XFreeGC(display, impl->gc);
        // A window already reported destroyed must not be destroyed again; its id is no longer
        // valid.
        if (window != 0 && !gone) XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}

int X11ChildWindow::getFileDescriptor() const {
    return ConnectionNumber(impl->display);
}

// Sends out buffered requests and reads from the connection when the queue is empty, so it suits a
// call made when the descriptor becomes readable.
void X11ChildWindow::processEvents() {
    handOverEvents(QueuedAfterFlush);
}

// Takes only events that Xlib has already read. Waiting for a reply can pull events off the socket
// into the queue, after which the descriptor no longer signals them; a loop that only watches the
// descriptor would leave them lying.
void X11ChildWindow::processQueuedEvents() {
    handOverEvents(QueuedAlready);
}

void X11ChildWindow::handOverEvents(int queuedMode) {
    Display* display = impl->display;
    // The host's timer asks for what earlier replies brought along dozens of times a second, nearly always
    // for nothing: the queue's length, read without the display's lock (this thread alone uses the
    // connection), answers that, where XEventsQueued takes and gives back the lock each time.
    if (queuedMode == QueuedAlready && !mappingChanged && XQLength(display) == 0) return;
    while (XEventsQueued(display, queuedMode) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // An event taken by a filter is also kept from the mapping check and from translate.
        if (filtered(&event)) continue;
        if (changesMapping(&event)) {
            mappingChanged = true;
            // The window now has other ancestors, so the list must be rebuilt before the next
            // events are checked against it.
            if (event.type == ReparentNotify) watchAncestors();
        }
        translate(&event);
    }
    if (mappingChanged) updateShown();
}

void* X11ChildWindow::getDisplay() const {
    return impl->display;
}

// The filter is not owned and must be removed before it is destroyed. Filters are asked in the
// order they were added, and the first that takes an event ends the round.
void X11ChildWindow::addEventFilter(X11EventFilter* filter) {
    impl->filters.push_back(filter);
}

void X11ChildWindow::removeEventFilter(X11EventFilter* filter) {
    std::erase(impl->filters, filter);
}

bool X11ChildWindow::filtered(void* event) {
    // The list is walked directly, so a filter must not add or remove filters from within its
    // call.
    for (X11EventFilter* filter : impl->filters)
        if (filter->filterX11Event(event)) return true;
    return false;
}

void X11ChildWindow::translate(void* raw) {
    const XEvent& event = *static_cast<XEvent*>(raw);
    // Events of the watched ancestors arrive on this connection too and must not be taken for our
    // own.
    if (event.xany.window != window) return;
    X11Event out;
    switch (event.type) {
    case Expose:
        out.kind = X11EventKind::expose;
        out.x = event.xexpose.x;
        out.y = event.xexpose.y;
        out.width = event.xexpose.width;
        out.height = event.xexpose.height;
        break;
    case ButtonPress:
    case ButtonRelease: {
        const unsigned button = event.xbutton.button;
        out.x = event.xbutton.x;
        out.y = event.xbutton.y;
        out.modifiers = editorModifiers(event.xbutton.state);
        // X reports each wheel notch as a press and a release of button 4 (up) or 5 (down). Only
        // the press counts, otherwise one notch would scroll twice.
        if (button == Button4 || button == Button5) {
            if (event.type == ButtonRelease) return;
            out.kind = X11EventKind::wheel;
            out.wheelStep = button == Button4 ? 1.0f : -1.0f;
            break;
        }
        if (button < Button1 || button > Button3) return;
        out.kind = event.type == ButtonPress ? X11EventKind::buttonDown : X11EventKind::buttonUp;
        out.button = static_cast<int32_t>(button);
        out.timeMs = static_cast<uint32_t>(event.xbutton.time);
        if (event.type == ButtonPress) {
            // The state is that before the press: the right button's own press counts as held.
            if (button == Button3) out.modifiers |= kModSecondary;
            X11ErrorTrap trap(impl->display);
            // A click does not move the keyboard focus by itself in X, so the window asks for it.
            // The request fails with an X error if the window is not viewable at that moment,
            // hence the trap.
            XSetInputFocus(impl->display, window, RevertToParent, event.xbutton.time);
        }
        break;
    }
    case MotionNotify:
        out.kind = X11EventKind::motion;
        out.x = event.xmotion.x;
        out.y = event.xmotion.y;
        out.modifiers = editorModifiers(event.xmotion.state);
        out.buttonHeld = (event.xmotion.state & (Button1Mask | Button2Mask | Button3Mask)) != 0;
        break;
    case KeyPress: {
        // The Xlib lookups take a pointer to a modifiable event, so they get a copy.
        XKeyEvent key = event.xkey;
        out.kind = X11EventKind::keyDown;
        // Index 0 is the key without modifiers. On a US layout Shift+1 thus gives the code of '1',
        // while typedText gives "!".
        out.keyCode = editorKeyCode(XLookupKeysym(&key, 0));
        out.modifiers = editorModifiers(event.xkey.state);
        typedText(key, out.text);
        // With neither a code nor text there is nothing the sink could use, so the key goes on
        // without asking it.
        if (out.keyCode == 0 && out.text[0] == '\0') {
            passKeyOn(&event);
            return;
        }
        break;
    }
    case KeyRelease:
        // Releases are not reported to the sink. They only follow a press that was passed on, so
        // the receiver does not see a key stay down.
        if (event.xkey.keycode < impl->passedKeys.size() && impl->passedKeys.test(event.xkey.keycode))
            passKeyOn(&event);
        return;
    case FocusIn:
        out.kind = X11EventKind::focusIn;
        break;
    case DestroyNotify:
        gone = true;
        out.kind = X11EventKind::windowGone;
        break;
    case ConfigureNotify:
        // The host may resize our window itself; present cuts to the size kept here.
        windowWidth = event.xconfigure.width;
        windowHeight = event.xconfigure.height;
        return;
    default:
        return;
    }
    if (impl->sink == nullptr) return;
    // Only a refused key press is passed on; the sink's answer to other events has no effect.
    if (!impl->sink->handleX11Event(out) && out.kind == X11EventKind::keyDown) passKeyOn(&event);
}

void X11ChildWindow::passKeyOn(const void* raw) {
    XEvent event = *static_cast<const XEvent*>(raw);
    const unsigned keycode = event.xkey.keycode;
    // A key sent to us by a client is one the host hands on to the window it embeds (GTK's socket forwards
    // the keys of its focus so): sending it back would bounce it between the two windows for ever, with the
    // host's loop too busy to give the editor its timer.
    const bool fromHost = event.xkey.send_event != 0;
    // A press that we pass on sets the bit; its release, or a press that came from the host,
    // clears it. A release of a key the host sent is therefore not passed back either.
    if (keycode < impl->passedKeys.size()) impl->passedKeys.set(keycode, event.type == KeyPress && !fromHost);
    if (gone || fromHost) return;
    const long mask = event.type == KeyPress ? KeyPressMask : KeyReleaseMask;
    X11ErrorTrap trap(impl->display);
    const Window receiver = keyReceiver(impl->display, impl->parent, mask);
    event.xkey.window = receiver;
    event.xkey.subwindow = window;
    // Propagation is on, so the server can carry the key further up if no client selected it on
    // the receiver, as may happen when keyReceiver fell back to the parent.
    XSendEvent(impl->display, receiver, True, mask, &event);
    XFlush(impl->display);
}

void X11ChildWindow::releaseImage() {
    if (impl->image == nullptr) return;
    if (sharedMemory) {
        // The server's mapping goes first, then the image structure, then our own mapping.
        // XDestroyImage does not free the pixels of a shared image, so shmdt is needed as well.
        XShmDetach(impl->display, &impl->segment);
        XDestroyImage(impl->image);
        shmdt(impl->segment.shmaddr);
        impl->segment = {};
    } else {
        XDestroyImage(impl->image); // frees the malloc'd pixels too
    }
    impl->image = nullptr;
    sharedMemory = false;
    // A new image starts with other contents than the window. If the old size stayed,
    // copyChangedRows would compare against zeroed memory and skip black rows as unchanged.
    mirroredWidth = mirroredHeight = 0;
}

// Makes sure an image of at least this size exists. A larger one is kept: 800 x 600 serves a
// request for 640 x 480, but one for 900 x 500 replaces it. On false there is no image at all,
// since the old one was released first.
bool X11ChildWindow::ensureImage(int32_t width, int32_t height) {
    XImage* image = impl->image;
    if (image != nullptr && image->width >= width && image->height >= height) return true;
    releaseImage();
    Display* display = impl->display;
    if (impl->shmAvailable) {
        X11ErrorTrap trap(display);
        image = XShmCreateImage(display, impl->visual, static_cast<unsigned>(impl->depth), ZPixmap, nullptr,
                                &impl->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image != nullptr) {
            const std::size_t bytes =
                static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
            impl->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* address = impl->segment.shmid >= 0 ? shmat(impl->segment.shmid, nullptr, 0) : nullptr;
            // shmat reports failure as -1, not as null.
            if (address != nullptr && address != reinterpret_cast<void*>(-1)) {
                impl->segment.shmaddr = image->data = static_cast<char*>(address);
                impl->segment.readOnly = False;
                const Bool attached = XShmAttach(display, &impl->segment);
                // True from XShmAttach says only that the request was made. Whether the server
                // could map the segment comes back as an X error, which the trap tells; a server
                // on another machine fails here.
                const bool ok = attached == True && !trap.failed();
                // Marked for removal at once: the segment goes with the last detach, even after a crash.
                shmctl(impl->segment.shmid, IPC_RMID, nullptr);
                if (ok) {
                    impl->image = image;
                    sharedMemory = true;
                } else {
                    shmdt(address);
                }
            } else if (impl->segment.shmid >= 0) {
                shmctl(impl->segment.shmid, IPC_RMID, nullptr);
            }
            if (!sharedMemory) {
                // The pixels are already detached or were never there, so the image must not refer
                // to them when it is destroyed.
                image->data = nullptr;
                XDestroyImage(image);
                impl->segment = {};
                impl->shmAvailable = false; // a remote server: plain images from now on
            }
        }
    }
    // Reached without shared memory and also after a failed attempt at it, so the same call still
    // yields an image.
    if (impl->image == nullptr) {
        image = XCreateImage(display, impl->visual, static_cast<unsigned>(impl->depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image == nullptr) return false;
        image->data = static_cast<char*>(std::calloc(
            static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height), 1));
        if (image->data == nullptr) {
            XDestroyImage(image);
            return false;
        }
        impl->image = image;
    }
    image = impl->image;
    const Visual* v = impl->visual;
    // The caller's pixels are blue, green, red and a fourth byte in memory. Only this layout
    // matches them, so that rows can be copied and compared byte by byte.
    directPixels = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && v->red_mask == 0xFF0000 &&
                   v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
    return true;
}

// Positions are the same in the source, the image and the window, so `r` must already be cut to
// all three; present does that.
void X11ChildWindow::convertRect(const uint8_t* pixels, int32_t strideBytes, const X11Rect& r) {
    XImage* image = impl->image;
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* from =
            pixels + static_cast<std::ptrdiff_t>(y) * strideBytes + static_cast<std::ptrdiff_t>(r.x) * 4;
        if (directPixels) {
            std::memcpy(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line + r.x * 4, from,
                        static_cast<std::size_t>(r.width) * 4);
            continue;
        }
        const Visual* v = impl->visual;
        // The slow way for other layouts, such as 16-bit visuals: each channel is scaled to its
        // mask.
        for (int32_t x = 0; x < r.width; ++x, from += 4)
            XPutPixel(image, r.x + x, y,
                      channel(from[2], v->red_mask) | channel(from[1], v->green_mask) |
                          channel(from[0], v->blue_mask));
    }
}

namespace {

// `r` cut to the `width` x `height` area from the origin; false when nothing is left.
bool clipToArea(X11Rect& r, int32_t width, int32_t height) {
    // The far edges are taken before x and y move. With x = -10 and width 50 the right edge is 40,
    // leaving x = 0 and width 40; computed afterwards it would wrongly be 50.
    const int32_t right = std::min(r.x + r.width, width), bottom = std::min(r.y + r.height, height);
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    r.width = right - r.x;
    r.height = bottom - r.y;
    return r.width >= 1 && r.height >= 1;
}

} // namespace

void X11ChildWindow::present(const uint8_t* pixels, int32_t strideBytes, int32_t width, int32_t height,
                             const X11Rect* rects, int32_t count) {
    if (gone || pixels == nullptr || rects == nullptr || count <= 0) return;
    // Pixels and window can differ in size for a while during a resize; only their common part is
    // drawn.
    const int32_t w = std::min(width, windowWidth), h = std::min(height, windowHeight);
    if (w < 1 || h < 1) return;
    Display* display = impl->display;
    std::vector<X11Rect> clipped;
    clipped.reserve(static_cast<std::size_t>(count));
    int64_t area = 0;
    for (int32_t i = 0; i < count; ++i) {
        X11Rect r = rects[i];
        if (!clipToArea(r, w, h)) continue;
        clipped.push_back(r);
        area += static_cast<int64_t>(r.width) * r.height;
    }
    if (clipped.empty()) return;
    // The trap's closing round trip also means the server is done with the pixels.
    if (impl->image == nullptr && area > kLargePresentPixels &&
        largePresentsInStrips < kLargePresentsInStrips) {
        X11ErrorTrap trap(display);
        if (putInStrips(pixels, strideBytes, width, height, clipped)) {
            ++largePresentsInStrips;
            ++presentCount;
            return;
        }
    }
    // Sized by the caller's pixels rather than by the cut area, so a window that grows to them
    // later needs no new image.
    if (!ensureImage(width, height)) return;
    std::vector<X11Rect> changed;
    bool wholeWindow = false;
    for (const X11Rect& r : clipped) {
        wholeWindow = wholeWindow || (r.x == 0 && r.y == 0 && r.width == w && r.height == h);
        // An exposed rectangle is sent even if its pixels are unchanged: the window has lost them,
        // while the image still holds them.
        if (!r.exposed && mirrors(r)) {
            copyChangedRows(pixels, strideBytes, r, changed);
            continue;
        }
        convertRect(pixels, strideBytes, r);
        changed.push_back(r);
    }
    // Only a rectangle over the whole drawn area proves that the image matches the window
    // everywhere in it. Until one has come, rectangles are converted and sent in full.
    if (wholeWindow) {
        mirroredWidth = w;
        mirroredHeight = h;
    }
    ++presentCount;
    if (changed.empty()) return;
    X11ErrorTrap trap(display);
    for (const X11Rect& r : changed) {
        // No completion event is asked for (False); the trap's round trip at the end of this call
        // takes its place.
        if (sharedMemory)
            XShmPutImage(display, window, impl->gc, impl->image, r.x, r.y, r.x, r.y,
                         static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), False);
        else
            XPutImage(display, window, impl->gc, impl->image, r.x, r.y, r.x, r.y,
                      static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    }
}

bool X11ChildWindow::mirrors(const X11Rect& r) const {
    // Comparing with the image makes sense only where it has the caller's byte layout and where it
    // is known to match the window.
    return directPixels && r.x + r.width <= mirroredWidth && r.y + r.height <= mirroredHeight;
}

void X11ChildWindow::copyChangedRows(const uint8_t* pixels, int32_t strideBytes, const X11Rect& r,
                                     std::vector<X11Rect>& changed) {
    // Runs closer than this many unchanged rows go as one request: a request costs more than a few rows.
    constexpr int32_t kJoinedGap = 8;
    XImage* image = impl->image;
    const auto bytes = static_cast<std::size_t>(r.width) * 4;
    // The open run of changed rows; `first` is -1 when there is none.
    int32_t first = -1, last = -1;
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* from =
            pixels + static_cast<std::ptrdiff_t>(y) * strideBytes + static_cast<std::ptrdiff_t>(r.x) * 4;
        char* to = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line +
                   static_cast<std::ptrdiff_t>(r.x) * 4;
        if (std::memcmp(to, from, bytes) == 0) continue;
        std::memcpy(to, from, bytes);
        // With changed rows 10, 12 and 30, row 12 joins row 10, then the distance 18 closes the
        // run as rows 10 to 12 and row 30 starts a new one. The unchanged row 11 is sent along,
        // which does no harm as the image holds the right pixels for it.
        if (first >= 0 && y - last > kJoinedGap) {
            changed.push_back(X11Rect{r.x, first, r.width, last + 1 - first});
            first = -1;
        }
        if (first < 0) first = y;
        last = y;
    }
    // The last run has no later row to close it.
    if (first >= 0) changed.push_back(X11Rect{r.x, first, r.width, last + 1 - first});
}

bool X11ChildWindow::putInStrips(const uint8_t* pixels, int32_t strideBytes, int32_t width, int32_t height,
                                 const std::vector<X11Rect>& rects) {
    Display* display = impl->display;
    // Wraps the caller's pixels without copying them. The const_cast is only for Xlib's signature:
    // XPutImage just reads.
    XImage* image =
        XCreateImage(display, impl->visual, static_cast<unsigned>(impl->depth), ZPixmap, 0,
                     reinterpret_cast<char*>(const_cast<uint8_t*>(pixels)), static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 32, strideBytes);
    if (image == nullptr) return false;
    const Visual* v = impl->visual;
    const bool ours = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
    // With another layout nothing has been drawn when false is returned, so the caller can start
    // afresh with a converted image.
    if (ours) {
        for (const X11Rect& r : rects) {
            // Clipping left a width of at least 1, so the division is valid. A row larger than a
            // strip still goes as a strip of one row, and the last strip is cut to the rows that
            // remain.
            const int32_t rows = std::max<int32_t>(1, kStripBytes / (r.width * 4));
            for (int32_t y = r.y; y < r.y + r.height; y += rows)
                XPutImage(display, window, impl->gc, image, r.x, y, r.x, y, static_cast<unsigned>(r.width),
                          static_cast<unsigned>(std::min(rows, r.y + r.height - y)));
        }
    }
    image->data = nullptr; // the caller's pixels
    XDestroyImage(image);
    return ours;
}

void X11ChildWindow::resize(int32_t width, int32_t height) {
    if (gone || width < 1 || height < 1) return;
    X11ErrorTrap trap(impl->display);
    XResizeWindow(impl->display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Kept at once rather than on the ConfigureNotify that follows, so that a present right after
    // this call is not cut to the old size.
    windowWidth = width;
    windowHeight = height;
}

bool X11ChildWindow::isViewable() {
    if (gone) return false;
    XWindowAttributes attributes{};
    X11ErrorTrap trap(impl->display);
    const Status ok = XGetWindowAttributes(impl->display, window, &attributes);
    // IsViewable requires the window and all its ancestors to be mapped; a mapped window inside a
    // hidden host window does not count.
    return !trap.failed() && ok != 0 && attributes.map_state == IsViewable;
}

} // namespace x11
