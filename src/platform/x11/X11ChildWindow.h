#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace x11 {

// Editor key codes the window hands on: letters upper-case, digits as themselves, arrows 28-31,
// Escape 27, F1-F5 'g', 'c', 's', 'i', 'h'; 0 for a key the editor does not use. [any thread]
int32_t editorKeyCode(unsigned long keysym);

// Modifier bits of the editor: 1 Shift, 2 right button or Super, 4 Ctrl, 8 Alt.
constexpr uint32_t kModShift = 1;
constexpr uint32_t kModSecondary = 2;
constexpr uint32_t kModControl = 4;
constexpr uint32_t kModAlt = 8;
// `state` is an X event's modifier and button mask. [any thread]
uint32_t editorModifiers(unsigned int state);

// `hidden` and `shown`: our window stopped or started being viewable (it or an ancestor unmapped or mapped,
// as a host hides an editor's top-level window instead of closing it).
enum class X11EventKind {
    buttonDown,
    buttonUp,
    motion,
    wheel,
    keyDown,
    expose,
    windowGone,
    focusIn,
    hidden,
    shown
};

// One translated event, in window pixels. [GUI thread]
struct X11Event {
    static constexpr std::size_t kTextBytes = 8;
    X11EventKind kind = X11EventKind::motion;
    int32_t x = 0, y = 0, width = 0, height = 0; // expose: the area; otherwise the pointer
    int32_t button = 0;                          // 1-3
    float wheelStep = 0;                         // +1 away from the user (button 4), -1 towards (5)
    int32_t keyCode = 0;                         // editorKeyCode
    uint32_t modifiers = 0;                      // editorModifiers
    bool buttonHeld = false;                     // motion: any of buttons 1-3 held
    uint32_t timeMs = 0;                         // the server's time of a button press
    char text[kTextBytes] = {};                  // keyDown: the printable characters typed, UTF-8
};

class X11EventSink {
public:
    // True when the editor used the event. A key it did not use goes on to the parent window, the host's,
    // as a host's own window would have received it had ours not taken the focus.
    virtual bool handleX11Event(const X11Event& event) = 0;

protected:
    ~X11EventSink() = default;
};

// Sees each event of the window's connection before the window translates it (drag and drop, selections);
// `event` is an XEvent. True when it took the event. [GUI thread]
class X11EventFilter {
public:
    virtual bool filterX11Event(void* event) = 0;

protected:
    ~X11EventFilter() = default;
};

// A rectangle of window pixels. `exposed`: the server lost these pixels of the window (an exposure), so
// a present sends them even where they did not change.
struct X11Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool exposed = false;
};

// Our window inside a host's: one X connection of its own (so nothing of ours runs on the host's), a child
// window of `parent` with _XEMBED_INFO, input from buttons, wheel, motion, keys and focus (a press takes
// the keyboard focus; a key press the sink does not use, and its release, go on to `parent`, or to the
// nearest ancestor of it that takes keys, unless a client sent it to us: the host forwarding its own keys),
// and presentation of rectangles of a 32-bit B, G, R, A buffer through shared memory (MIT-SHM) when the
// server offers it, otherwise XPutImage; a visual other than 24/32-bit TrueColor in B, G, R order is
// converted pixel by pixel. The window watches its ancestors' mapping (their structure events, on this
// connection) and tells the sink when it stops or starts being viewable, with one round trip after such an
// event and none otherwise. Every call on the host's window or ours runs inside an X error trap: the host may
// destroy its window before it tells us. When our window is destroyed with its parent, the sink hears
// windowGone and every later call does nothing on the server. The destructor leaves nothing behind: window,
// image, shared memory and connection. [GUI thread] for everything; never blocks on the server except for the
// round trips of the traps.
class X11ChildWindow {
public:
    static constexpr int64_t kLargePresentPixels = 1 << 16;
    static constexpr int32_t kStripBytes = 1 << 18;
    static constexpr int32_t kLargePresentsInStrips = 2;

    // Null when the display cannot be opened or the parent does not exist. `display` null: $DISPLAY.
    static std::unique_ptr<X11ChildWindow> open(unsigned long parent, int32_t width, int32_t height,
                                                X11EventSink* sink, const char* display = nullptr);
    ~X11ChildWindow();
    X11ChildWindow(const X11ChildWindow&) = delete;
    X11ChildWindow& operator=(const X11ChildWindow&) = delete;

    unsigned long getWindow() const { return window; }
    // The connection's descriptor, for the host's run loop.
    int getFileDescriptor() const;
    // Hands every event that arrived to the sink; never waits for more.
    void processEvents();
    // Hands the sink the events an earlier reply already brought into this process, without reading the
    // connection: for a host that watches the descriptor and calls processEvents when it is readable.
    void processQueuedEvents();
    // Copies `rects` of the buffer (`pixels`, `width` x `height`, `strideBytes` apart) to the same place in
    // the window; parts outside the buffer or the window are cut. Until the window has its image, the first
    // kLargePresentsInStrips presents of more than kLargePresentPixels (the first frame, the exposure's
    // delayed redraw) go over the connection in strips straight from `pixels`: a fresh shared segment costs
    // this process and the server a page fault for each of its pages (tens of milliseconds for an editor at
    // scale 2), which the connection does not. The image comes with the next present, and its pages fill as
    // the rectangles reach them; large frames that keep coming are cheaper through it. Once a present has
    // covered the whole window through the image, the image holds what the window shows: later presents
    // send only the rows that differ from it (a repaint that changed nothing costs the server nothing and
    // needs no round trip), except in exposed rectangles.
    void present(const uint8_t* pixels, int32_t strideBytes, int32_t width, int32_t height,
                 const X11Rect* rects, int32_t count);
    // The connection (a Display*), for the protocols that share it.
    void* getDisplay() const;
    // Filters see events in the order added; a filter must be removed before it goes.
    void addEventFilter(X11EventFilter* filter);
    void removeEventFilter(X11EventFilter* filter);
    // Resizes our window only; the host resizes its own.
    void resize(int32_t width, int32_t height);
    // Whether our window can be seen: it and every ancestor mapped (a host may hide the editor's top-level
    // window without closing the editor). One round trip to the server.
    bool isViewable();
    // What the sink was last told (hidden, shown); shown until the first events are handed over.
    bool isShown() const { return shown; }
    int32_t getWidth() const { return windowWidth; }
    int32_t getHeight() const { return windowHeight; }
    bool isGone() const { return gone; }
    bool usesSharedMemory() const { return sharedMemory; }
    // The number of present calls that reached the server, for tests and benchmarks.
    int64_t getPresentCount() const { return presentCount; }

private:
    struct Impl;
    explicit X11ChildWindow(std::unique_ptr<Impl> impl);
    // Hands the sink every event XEventsQueued counts in `queuedMode` (QueuedAlready, QueuedAfterFlush).
    void handOverEvents(int queuedMode);
    void translate(void* event);
    // Selects the structure events of every ancestor below the root, again after one was reparented.
    void watchAncestors();
    // Whether `event` changes the mapping of our window or an ancestor's.
    bool changesMapping(const void* event) const;
    // After such a change: asks the server whether our window is viewable and tells the sink of a change.
    void updateShown();
    // Sends the key event `event` on to the host: to the parent window or the nearest ancestor that takes
    // keys.
    void passKeyOn(const void* event);
    bool filtered(void* event);
    void releaseImage();
    bool ensureImage(int32_t width, int32_t height);
    void convertRect(const uint8_t* pixels, int32_t strideBytes, const X11Rect& r);
    // Copies the rows of `r` that differ from the image into it and appends each run of them to `changed`.
    void copyChangedRows(const uint8_t* pixels, int32_t strideBytes, const X11Rect& r,
                         std::vector<X11Rect>& changed);
    // Whether the image holds the window's pixels of `r`, so that unchanged rows need not go again.
    bool mirrors(const X11Rect& r) const;
    // Sends `rects` (cut to the window) of `pixels` with XPutImage, at most kStripBytes a request so that
    // the server's request buffer stays small; false when the visual does not take our bytes unchanged.
    bool putInStrips(const uint8_t* pixels, int32_t strideBytes, int32_t width, int32_t height,
                     const std::vector<X11Rect>& rects);

    std::unique_ptr<Impl> impl;
    unsigned long window = 0;
    int32_t windowWidth = 0, windowHeight = 0;
    bool gone = false;
    bool shown = true;
    bool mappingChanged = true; // the next hand-over asks the server once: the host may not have mapped yet
    bool sharedMemory = false;
    bool directPixels = false; // the visual takes our B, G, R, A bytes unchanged
    int64_t presentCount = 0;
    int32_t largePresentsInStrips = 0;
    // The area from the origin where the image holds what the window shows; empty until a present covers
    // the window through the image.
    int32_t mirroredWidth = 0, mirroredHeight = 0;
};

} // namespace x11
