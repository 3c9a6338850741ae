#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/X11ChildWindow.h"

// Drag and drop with other X clients, XDND version 5, file lists only ("text/uri-list"), on the editor
// window's own connection. As a target the window is XdndAware and answers Enter, Position, Leave and Drop
// with Status and Finished; as a source it owns XdndSelection, finds the XDND-aware window under the
// pointer through the window tree, sends Enter, Position, Leave and Drop and serves the file list. Nothing
// here ever waits on a peer: the window's event loop drives both sides, and every answer awaited has a time
// limit after which the drag ends as cancelled. [GUI thread] for everything.
namespace x11 {

enum class DndAction { none, copy, move, link };

// The drop target's side, in the editor's terms.
class X11DndTargetSink {
public:
    // A drag entered with these files (the list may be empty when its addresses were all refused).
    virtual void dndEnter(const std::vector<std::string>& paths) = 0;
    // The pointer in window pixels, the editor's modifier bits and the action the source asks for; the
    // action to answer (none refuses).
    virtual DndAction dndPosition(int32_t x, int32_t y, uint32_t modifiers, DndAction requested) = 0;
    virtual void dndLeave() = 0;
    // The drop; true when it was taken, with the action performed.
    virtual bool dndDrop(DndAction& performed) = 0;

protected:
    ~X11DndTargetSink() = default;
};

// The drag source's side: the end of a drag started with startDrag.
class X11DndSourceSink {
public:
    // What the target did (none: refused, cancelled, or a peer that stopped answering).
    virtual void dndSourceFinished(DndAction performed) = 0;

protected:
    ~X11DndSourceSink() = default;
};

class X11Dnd final : public X11EventFilter {
public:
    using Clock = std::chrono::steady_clock;
    // How long an answer of the peer may take (the file list, a Status, Finished).
    static constexpr std::chrono::milliseconds kReplyTimeout{3000};
    // How long a drag that entered may stay silent before it counts as gone.
    static constexpr std::chrono::milliseconds kSilenceTimeout{60000};
    static constexpr int32_t kVersion = 5;

    // Marks `window` XdndAware and filters its events; either sink may be null.
    X11Dnd(X11ChildWindow& window, X11DndTargetSink* target, X11DndSourceSink* source);
    ~X11Dnd();
    X11Dnd(const X11Dnd&) = delete;
    X11Dnd& operator=(const X11Dnd&) = delete;

    // Starts dragging `paths` out of the window while a button is held; `move`, `copy`, `link` are the
    // actions offered. False (and no drag) without paths.
    bool startDrag(const std::vector<std::string>& paths, bool move, bool copy, bool link);
    bool isDragging() const;
    bool isTargetActive() const;
    // Ends what waited too long; the window's idle calls it.
    void checkTimeouts(Clock::time_point now);

    bool filterX11Event(void* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace x11
