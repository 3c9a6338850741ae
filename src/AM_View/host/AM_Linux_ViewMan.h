#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AM_View/base/AM_DragDrop.h"

#include "AM_View/draw/PixelMap.h"
#include "AM_View/host/AM_EditorInput.h"
#include "AM_View/man/AM_AGG_ViewMan.h"

class AM_ViewControl;

// Starts the window system's drag of the armed items (the window implements it). [GUI thread]
class AM_SystemDragStarter {
public:
    virtual void startSystemDrag() = 0;

protected:
    ~AM_SystemDragStarter() = default;
};

// Something shown modally over the editor (a dialog drawn inside it); the view manager owns it while the
// session lasts. [GUI thread]
class AM_ModalSession {
public:
    virtual ~AM_ModalSession() = default;
};

// The view manager of an editor shown in a host's window on Linux. It adds to the headless AGG view manager
// what a window needs and nothing of the window system itself: the input entry points (forwarded to the
// view manager's pointer and key dispatch, double clicks timed by the events' own clock), the modifier
// state of the last event, the modal session that locks input, the preset name shown in the displays, and
// the list of device rectangles painted since the window last presented. [GUI thread] for everything.
class AM_Linux_ViewMan : public AM_AGG_ViewMan, public AM_EditorInput {
public:
    static constexpr uint32_t kDoubleClickMs = 500;
    // The message that carries the current preset name (a C text) along the display chain.
    static constexpr int32_t kMessagePresetName = 63;

    // Connects `bridge` (may be null), which outlives the view manager, to it.
    explicit AM_Linux_ViewMan(AM_View_Interface* bridge);
    ~AM_Linux_ViewMan() override;

    // ---- AM_EditorInput
    bool inputMouseDown(AM_Point point, uint32_t modifiers, uint32_t timeMs) override;
    void inputMouseMove(AM_Point point) override;
    void inputMouseUp(AM_Point point) override;
    void inputMouseWheel(AM_Point point, uint32_t modifiers, float step) override;
    bool inputKeyDown(int32_t code, uint32_t modifiers) override;

    // The modifier bits of the last input event.
    uint32_t getModifierKeys() const { return modifierKeys; }

    // Locks input and keeps `session` (replacing and deleting an earlier one); returns it.
    AM_ModalSession* beginModalSession(std::unique_ptr<AM_ModalSession> session);
    // Unlocks input and deletes the kept session.
    void endModalSession();

    // Sends the current preset name of the bridge's list "Presets" along the display chain.
    void publishPresetName();

    // Hands over the device rectangles painted since the last call (whole pixels inside the buffer).
    void takePaintedRects(std::vector<AM_IntRect>& out);
    // Paints counted since construction, for tests and benchmarks.
    int64_t getPaintCount() const { return paintCount; }

    // ---- Drag and drop (AM_Linux_ViewMan_DragDrop.cpp). Points of the session core are GUI units.
    using DragClock = std::function<std::chrono::steady_clock::time_point()>;
    // A system drag starts when the pointer leaves the root's bounds, or once kDragDelay has passed and it
    // moved kDragDistance units (|dx| + |dy|) from the press.
    static constexpr std::chrono::milliseconds kDragDelay{250};
    static constexpr float kDragDistance = 10;
    // Empties the items, stores the allowed operations and the initiator, arms the drag and starts a new
    // session handle.
    void beginClipboardOperation(int32_t allowedOperations, AM_Clipboard::Initiator* initiator) override;
    // A drag entered from outside: a new session handle; a drag of archives is refused here (there is no
    // archive receiver), with a log line.
    void beginDragSession(AM_DragDrop::SessionCore& core);
    // Routes the drag to the receiver control under the core's point (leave, enter, over); the operation
    // chosen, 0 without a receiver.
    int32_t handleDragOver(AM_DragDrop::Session& session);
    // The receiver's drop answer; false without one.
    bool handleDrop(AM_DragDrop::Session& session);
    // Tells the current receiver that the drag left and forgets the answer.
    void handleDragEnd(AM_DragDrop::Session& session);
    // Appends one file item per group of recognised preset files (same product, module type and type id,
    // in the order of first appearance) with the keys "DropSource", "Product" and "ShortModuleType".
    void dropClipboardItem(const AM_Clipboard::PathList& paths,
                           std::vector<std::unique_ptr<AM_Clipboard::Item>>& items);
    AM_DragDrop::SessionCore& getSessionCore() { return sessionCore; }
    AM_DragDrop::Session* getDragSession() { return dragSession.get(); }
    bool isArchiveDragRefused() const { return archiveDragRefused; }
    void setSystemDragStarter(AM_SystemDragStarter* starter) { systemDragStarter = starter; }
    void setDragClock(DragClock clock) { dragClock = std::move(clock); }
    void controlDestroyed(AM_ViewControl* control) override;

protected:
    void presentPainted(const std::vector<AM_IntRect>& rects) override;

private:
    // The start of a system drag, when the items are armed and the move is far enough; true when started.
    bool maybeStartSystemDrag(AM_Point point);
    void noteMouseDown(AM_Point point);
    AM_DragDrop::Receiver* receiverAt(float x, float y, AM_ViewControl*& control);

    AM_DragDrop::SessionCore sessionCore;
    std::unique_ptr<AM_DragDrop::Session> dragSession;
    AM_ViewControl* dragOverControl = nullptr;
    AM_ViewControl* initiatorControl = nullptr;
    bool archiveDragRefused = false;
    AM_SystemDragStarter* systemDragStarter = nullptr;
    DragClock dragClock = [] { return std::chrono::steady_clock::now(); };
    AM_Point mouseDownPoint{};
    std::chrono::steady_clock::time_point mouseDownTime{};

    uint32_t modifierKeys = 0;
    uint32_t eventTimeMs = 0;
    std::unique_ptr<AM_ModalSession> modalSession;
    std::vector<AM_IntRect> painted;
    int64_t paintCount = 0;
};
