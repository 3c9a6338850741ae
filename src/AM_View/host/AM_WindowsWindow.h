#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AM_View/draw/AM_Rect.h"
#include "AM_View/draw/PixelMap.h"
#include "platform/x11/X11ChildWindow.h"

class AM_Linux_ViewMan;
class AM_LinuxDragDrop;

// The editor's own window inside the host's: it turns the window's events into calls on the view manager
// and shows what the view manager painted. It never draws: a tick paints into the offscreen buffer and the
// window copies the painted rectangles; an exposure copies the buffer again, with the painted rectangles
// of the same idle call in one present. The editor ticks every
// kTickPeriod of elapsed time, however often the host calls idle (owed ticks are made up, at most
// kMaxOwedTicks at once, so an animation runs at the same speed at 15 or 60 host calls a second; a longer
// stall of the GUI thread is not made up, and the tick after it comes one period on); while a
// button is held, every move ticks at once, as the host's timer may starve during a drag. While the window
// is hidden (a host hides an editor's window instead of closing it) no tick runs; once shown again, the next
// idle call ticks at once, with every control's value shown again and the whole window repainted. A tick
// that has nothing to do (no event since the last one, nothing the view manager waits for:
// AM_Linux_ViewMan::isTickWanted) is left out, at most kMaxQuietTicks in a row: an idle editor then costs
// its host next to nothing, and what only a tick looks at (another process's change of the preset library)
// is still seen within a few periods. After kPeriodsBeforeRest periods in a row that showed nothing (no
// event, nothing painted) the window rests: blocks rendered no longer make a tick run (a host processing
// silence renders them all the time), so it ticks once in kMaxQuietTicks + 1 periods, which still shows a
// block or another process's change within getHostTimerPeriod (100 ms); a value set ticks at once, and the
// first event, or a tick that painted, ends the rest. [GUI thread] for everything.
class AM_WindowsWindow final : public x11::X11EventSink {
public:
    static constexpr std::chrono::milliseconds kTickPeriod{25};
    static constexpr int32_t kMaxOwedTicks = 4;
    static constexpr int32_t kMaxQuietTicks = 3;
    static constexpr int32_t kPeriodsBeforeRest = 40;
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // Null when the display or the parent cannot be had. The view manager must have its offscreen context
    // and outlive the window.
    static std::unique_ptr<AM_WindowsWindow> create(int32_t width, int32_t height, unsigned long parent,
                                                    AM_Linux_ViewMan* viewMan);
    ~AM_WindowsWindow();
    AM_WindowsWindow(const AM_WindowsWindow&) = delete;
    AM_WindowsWindow& operator=(const AM_WindowsWindow&) = delete;

    // The host's idle or timer call: events, then the ticks owed, then the present; only the events while
    // the window is hidden.
    void idle();
    // Replaces the steady clock the ticks are owed by (tests drive one by hand); restarts the tick clock.
    void setClock(Clock clock);
    // The connection became readable: events only (a tick follows when one is owed).
    void processEvents();
    // The host watches the connection's descriptor and calls processEvents when it is readable: idle then
    // hands over only the events an earlier reply brought along and leaves the connection unread.
    void setConnectionWatched(bool watched) { connectionWatched = watched; }
    // One tick now and the present of what it painted (a drag's moves; benchmarks).
    void forceTick();
    // Resizes our window (never the host's).
    void setSize(int32_t width, int32_t height);
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    unsigned long getHandle() const { return window->getWindow(); }
    int getFileDescriptor() const { return window->getFileDescriptor(); }
    // The host destroyed our parent (and with it our window).
    bool isGone() const { return window->isGone(); }
    // The tick periods passed while shown, each ticked or left out.
    int64_t getTickCount() const { return tickCount; }
    // The periods whose tick was left out since the window opened.
    int64_t getQuietTickCount() const { return quietTickCount; }
    // Whether the window rests, and how often the host's timer need call idle: at every period while
    // things move, once in kMaxQuietTicks + 1 periods while resting (at most 100 ms).
    bool isResting() const { return resting; }
    std::chrono::milliseconds getHostTimerPeriod() const {
        return resting ? kTickPeriod * (kMaxQuietTicks + 1) : kTickPeriod;
    }
    int64_t getPresentCount() const { return window->getPresentCount(); }
    bool usesSharedMemory() const { return window->usesSharedMemory(); }
    // The window's own X connection (a Display*).
    void* getDisplay() const { return window->getDisplay(); }
    // The window's drag and drop with other X clients.
    AM_LinuxDragDrop& getDragDrop() { return *dragDrop; }

private:
    AM_WindowsWindow(int32_t width, int32_t height, AM_Linux_ViewMan* viewMan);
    bool handleX11Event(const x11::X11Event& event) override;
    // One period's tick, left out when it has nothing to do and the quiet ones in a row allow it.
    void tickIfWanted();
    bool isTickWanted() const;
    // The window's events, without presenting what they exposed; `readConnection` false: only those
    // already read.
    void takeEvents(bool readConnection);
    // Presents what the view manager painted together with what was exposed since.
    void presentPainted();
    // Something showed a change (an event, a paint): the rest ends.
    void wake();
    void presentExposed();
    void present(const std::vector<AM_IntRect>& paintedRects, const std::vector<AM_IntRect>& exposedRects);
    static AM_Point windowPoint(int32_t x, int32_t y);

    std::unique_ptr<x11::X11ChildWindow> window;
    std::unique_ptr<AM_LinuxDragDrop> dragDrop; // goes before the window it filters
    AM_Linux_ViewMan* viewMan;
    int32_t width, height;
    Clock now;
    TimePoint nextTick;
    bool connectionWatched = false;
    int64_t tickCount = 0;
    int64_t quietTickCount = 0;
    int32_t quietTicksInARow = 0;
    bool eventSinceTick = false;
    int32_t unchangedPeriods = 0;
    bool resting = false;
    bool buttonDown = false;
    std::vector<AM_IntRect> painted;
    std::vector<AM_IntRect> exposed;   // window areas the server asked for, not presented yet
    std::vector<AM_IntRect> presented; // the painted and exposed rectangles of one present
};
