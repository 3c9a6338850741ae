#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/draw/PixelMap.h"
#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AM_View/host/AM_EditorInput.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AM_View/man/AM_EditorDialogProvider.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"

class AM_ArchiveReceiver;
class AM_PopupMenu;
class AM_ViewControl;
namespace x11 {
class X11Clipboard;
}

// Starts the window system's drag of the armed items (the window implements it). [GUI thread]
class AM_SystemDragStarter {
public:
    virtual void startSystemDrag() = 0;

protected:
    ~AM_SystemDragStarter() = default;
};

// Something shown modally over the editor (a dialog drawn inside it); the view manager owns it while the
// session lasts and gives it the input, which the locked editor would drop. [GUI thread]
class AM_ModalSession {
public:
    virtual ~AM_ModalSession() = default;
    // A press at `point` (editor pixels), a key (the editor's codes), typed characters (UTF-8); true when
    // taken. The defaults take nothing.
    virtual bool mouseDown(AM_Point, uint32_t) { return false; }
    virtual bool keyDown(int32_t, uint32_t) { return false; }
    virtual bool typeText(const char*) { return false; }
    // Whether the session has its answer: the next tick ends the session, then calls finish, so that the
    // caller continues from the answer with the editor unlocked (and may open the next session).
    virtual bool isDone() const { return false; }
    virtual void finish() {}
};

// The view manager of an editor shown in a host's window on Linux. It adds to the headless AGG view manager
// what a window needs and nothing of the window system itself: the input entry points (forwarded to the
// view manager's pointer and key dispatch, double clicks timed by the events' own clock), the modifier
// state of the last event, the modal session that locks input, the preset name shown in the displays, and
// the list of device rectangles painted since the window last presented. [GUI thread] for everything.
class AM_Linux_ViewMan : public AM_AGG_ViewMan, public AM_EditorInput {
public:
    static constexpr uint32_t kDoubleClickMs = 500;
    // Connects `bridge` (may be null), which outlives the view manager, to it.
    explicit AM_Linux_ViewMan(AM_View_Interface* bridge);
    ~AM_Linux_ViewMan() override;

    // ---- AM_EditorInput
    bool inputMouseDown(AM_Point point, uint32_t modifiers, uint32_t timeMs) override;
    void inputMouseMove(AM_Point point) override;
    void inputMouseUp(AM_Point point) override;
    void inputMouseWheel(AM_Point point, uint32_t modifiers, float step) override;
    bool inputKeyDown(int32_t code, uint32_t modifiers) override;
    bool inputText(const char* text) override;

    // The modifier bits of the last input event.
    uint32_t getModifierKeys() const { return modifierKeys; }

    // Locks input and keeps `session` (replacing and deleting an earlier one); returns it.
    AM_ModalSession* beginModalSession(std::unique_ptr<AM_ModalSession> session);
    // Unlocks input and deletes the kept session.
    void endModalSession();
    AM_ModalSession* getModalSession() const { return modalSession.get(); }
    // The base tick, then a session that has its answer ends and hands it over.
    void timerTick() override;
    // The base's reasons, a modal session, a receiver to retire or orphaned archive tasks to finish.
    bool isTickWanted() const override;

    // ---- The editor's forms and text input, drawn inside it (AM_Linux_ViewMan_Dialogs.cpp)
    // The text dialog of one or several lines over `control`: `buffer` (`length` bytes with its terminating
    // zero) shows and, on OK, takes the text. A second one while one is open is refused (logged).
    bool beginTextInput(AM_ViewControl* control, int32_t length, char* buffer, const char* value,
                        bool severalLines) override;
    // The in-place edit laid over `control`: Enter or a click elsewhere stores the text into `buffer`,
    // Escape leaves it untouched.
    bool createTextInputWindow(AM_ViewControl* control, int32_t length, char* buffer,
                               const char* value) override;
    void acceptModalInput() override;
    void cancelModalInput() override;
    // Ends the open text input, storing its text unless `cancelled`.
    void abortTextInput(bool cancelled);
    // The save-preset form for `module`'s list with the proposed name (`maxNameSize` bytes with the zero).
    void showSavePresetDialog(const char* module, const char* proposedName, int32_t maxNameSize) override;
    // A control goes: the end of its open text input is told to no one, and a drag forgets it as its
    // receiver or initiator.
    void controlDestroyed(AM_ViewControl* control) override;
    // Asks what to do with an existing preset file; `then` gets 1 "Backup + Save", 2 "Overwrite", 0
    // cancelled.
    void askPresetExists(std::function<void(int32_t)> then);

    // Sends the current preset name of the bridge's list "Presets" along the display chain.
    void publishPresetName();

    // ---- Popup menus and the clipboard of the window system.
    // The editor's window is shown (`window` its X id, 0 when it went): only then do popup menus open on
    // the screen; without, the table stays for a caller to pick from (handleMenuCommand). A window that
    // goes closes the open popup. A shown editor serves the process's clipboard.
    void attachWindow(unsigned long window);
    // The screen's work area while the window is shown, read from the server each time (a pane's menu
    // asks it once per opening); false without a window or a server.
    bool getPaneMenuWorkArea(AM_Rect& area) const override;
    // Opens the table's popup at the pointer (modifiers of the last input event, sized for the GUI scale);
    // a chosen item goes to handleMenuCommand, then the table ends.
    void showPopupMenu(int32_t, int32_t) override;
    // The open popup menu, null when none.
    AM_PopupMenu* getPopupMenu() const { return openPopup.get(); }
    // Closes the open popup menu without a command.
    void closePopupMenu();
    // The popup's and the clipboard's events (the editor window's idle and readable calls bring them).
    void processWindowSystemEvents();
    // The X clipboard (CLIPBOARD), one connection shared by every editor of the process; false when there
    // is no display, no text or its owner did not answer in time.
    bool getClipboardText(std::string& text) override;
    bool setClipboardText(const char* text) override;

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
    // A drag entered from outside: a new session handle, and the archive receiver prepared.
    void beginDragSession(AM_DragDrop::SessionCore& core);
    // Routes the drag to the archive receiver when it carries archives, else to the receiver control
    // under the core's point (leave, enter, over); the operation chosen, 0 without a receiver.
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
    // Whether the current drag carries sound-set archives (or folders of unpacked ones): the archive
    // receiver answers it.
    bool isArchiveDrag() const { return archiveDrag; }
    void setSystemDragStarter(AM_SystemDragStarter* starter) { systemDragStarter = starter; }
    void setDragClock(DragClock clock) { dragClock = std::move(clock); }

    // ---- Sound sets (the archive receiver)
    // At the start of a drag: a drag that carries archives gets a new archive receiver, which evaluates
    // it; any other drag clears an idle one. A receiver whose task runs is kept (it still has the task to
    // finish) and answers the drag as blocked. True for a drag of archives.
    bool prepareArchiveReceiver(AM_DragDrop::Session& session);
    // The current archive receiver, null when none.
    AM_ArchiveReceiver* getArchiveReceiver() const { return archiveReceiver.get(); }
    // Makes `receiver` the current one (an earlier one goes) and returns it.
    AM_ArchiveReceiver& setArchiveReceiver(std::unique_ptr<AM_ArchiveReceiver> receiver);
    // The receiver has finished its task from its own tick: it goes once the tick has left the timer
    // clients.
    void retireArchiveReceiver(AM_ArchiveReceiver* receiver);
    bool isArchiveTaskRunning() const override;
    // True unless the list "Presets" has a database in the ready state.
    bool isPresetScanRunning() const override;
    void selectAndInstallSoundset() override;
    // The running product as sound sets are checked against it: the engine's names and version, unless
    // set here (a test's product).
    AM_ArchiveProduct getArchiveProduct() const;
    void setArchiveProduct(std::optional<AM_ArchiveProduct> product) { archiveProduct = std::move(product); }

protected:
    // The editor's text clipboard through getClipboardText and setClipboardText.
    AM_TextClipboard& textClipboard();
    void presentPainted(const std::vector<AM_IntRect>& rects) override;

private:
    void finishModalSession();
    std::function<void(bool)> tellTextInputEnded(AM_ViewControl* control);
    // The start of a system drag, when the items are armed and the move is far enough; true when started.
    bool maybeStartSystemDrag(AM_Point point);
    void noteMouseDown(AM_Point point);
    void forgetDragControl(AM_ViewControl* control);
    AM_DragDrop::Receiver* receiverAt(float x, float y, AM_ViewControl*& control);

    AM_DragDrop::SessionCore sessionCore;
    std::unique_ptr<AM_DragDrop::Session> dragSession;
    AM_ViewControl* dragOverControl = nullptr;
    AM_ViewControl* initiatorControl = nullptr;
    bool archiveDrag = false;
    std::unique_ptr<AM_ArchiveReceiver> archiveReceiver;
    std::unique_ptr<AM_ArchiveReceiver> retiredReceiver;
    std::optional<AM_ArchiveProduct> archiveProduct;
    AM_SystemDragStarter* systemDragStarter = nullptr;
    DragClock dragClock = [] { return std::chrono::steady_clock::now(); };
    AM_Point mouseDownPoint{};
    std::chrono::steady_clock::time_point mouseDownTime{};

    uint32_t modifierKeys = 0;
    uint32_t eventTimeMs = 0;
    std::unique_ptr<AM_ModalSession> modalSession;
    std::unique_ptr<AM_TextClipboard> clipboardAdaptor;
    // The control whose text input is open; it hears message 67 when the input ends.
    AM_ViewControl* textInputControl = nullptr;
    // While the editor is open its questions show inside it.
    AM_EditorDialogProvider dialogs{*this};
    unsigned long shownWindow = 0;
    std::unique_ptr<AM_PopupMenu> openPopup;
    std::shared_ptr<x11::X11Clipboard> clipboard; // shared by the process's editors
    std::vector<AM_IntRect> painted;
    int64_t paintCount = 0;
};
