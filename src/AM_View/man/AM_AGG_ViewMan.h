#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_WindowPresenter.h"

// The view manager of the editor window: it owns the offscreen drawing context the window shows, hands
// what each paint pass painted to the window side, runs the layout clients before each tick and follows
// the window's paint messages with one delayed full redraw. [GUI thread] for everything.
class AM_AGG_ViewMan : public AM_ViewMan {
public:
    // The countdown a paint message sets: the full redraw follows 9 ticks after the last one.
    static constexpr int32_t kPaintMessageCountdown = 10;

    // Two presses at the same window point at most this far apart are a double click.
    static constexpr uint64_t kDoubleClickMilliseconds = 500;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<uint64_t()>;

    // A press at exactly the window point of the last press, within kDoubleClickMilliseconds of it, goes to
    // handleDoubleClick (false); any other press is remembered and goes to the base. [GUI thread]
    bool handleMouseDown(AM_Point& point, uint32_t modifiers) override;
    // Replaces the steady clock (tests drive one by hand). [GUI thread]
    void setClock(Clock clock) { now = std::move(clock); }

    // The window context is made at once, without pixels until initialize gives it the editor's bounds.
    explicit AM_AGG_ViewMan(AM_View_Interface* bridge);

    // The base initialisation, then the editor's rectangle becomes the window bounds of the context.
    void initialize(const AM_Rect& bounds) override;
    // Gives the context the window bounds: their origin, and their size times the GUI scale in pixels.
    virtual void applyWindowBounds();
    const AM_Rect& getWindowBounds() const { return windowBounds; }
    // A new offscreen context of `rect`'s size in pixels, the caller's.
    static std::unique_ptr<AM_AGG_Context> createOffscreenContext(const AM_Rect& rect);
    AM_Context* getContext() override { return context.get(); }
    const AM_AGG_Context* getOffscreenContext() const { return context.get(); }
    // The window side that shows each pass's painted rectangles; null (the default) shows nothing. The
    // presenter outlives its use here or is set to null first.
    void setPresenter(AM_WindowPresenter* windowSide) { presenter = windowSide; }

    // The layout pass, the delayed full redraw, then the base tick; a tick entered within a tick (from a
    // layout client, a timer or a paint) does nothing.
    void timerTick() override;
    // The window received a paint message.
    void notePaintMessage() { pendingRedrawCountdown = kPaintMessageCountdown; }

    void addLayoutClient(AM_LayoutClient* client) { layoutClients.push_back(client); }
    // Removes every occurrence of `client`.
    void removeLayoutClient(AM_LayoutClient* client);

protected:
    void presentPainted(const std::vector<AM_IntRect>& painted) override;

private:
    std::unique_ptr<AM_AGG_Context> context;
    Clock now;
    bool hasLastPress = false;
    AM_Point lastPressPoint{};
    uint64_t lastPressTime = 0;
    AM_Rect windowBounds{};
    AM_WindowPresenter* presenter = nullptr;
    bool tickGuard = false;
    int32_t pendingRedrawCountdown = 0;
    std::vector<AM_LayoutClient*> layoutClients;
};
