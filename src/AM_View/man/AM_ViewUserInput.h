#pragma once

#include <cstdint>

#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/draw/AM_Rect.h"

class AM_DirtyRects;
class AM_UndoHistory;
class AM_UndoObject;
class AM_View_Interface;
class AM_ViewControl;
struct ParamInfo;

// One editor's pointer and keys: the control that tracks the mouse, hover, the wheel gesture, the edit
// mode's selection and its moves, the editing keys, arrow-key navigation and the window's modal text input.
// Points arrive in window pixels and are converted in place to GUI units (the window origin taken off,
// divided by the GUI scale, rounded). It acts on the editor's control tree and panes through its Editor,
// on the undo history it is given and on the engine through the bridge. [GUI thread]
class AM_ViewUserInput {
public:
    static constexpr int32_t kRecentValues = 10;
    // Ticks after the last wheel message over a control before its wheel gesture ends (about 500 ms).
    static constexpr int32_t kWheelGestureTicks = 20;

    // What the input asks of the editor that holds it: the tree and the edited pane, where the window puts
    // the root and at which scale, the area the window paints itself, whether a skin is being applied or
    // drawing is off, the undo steps, the window's text input and the edit-mode switches. The view manager
    // implements it.
    class Editor {
    public:
        virtual AM_ViewControl* getRootControl() const = 0;
        virtual AM_ViewControl* getEditedPane() const = 0;
        virtual float getWindowOriginX() const = 0;
        virtual float getWindowOriginY() const = 0;
        virtual float getGuiScale() const = 0;
        // Painting leaves this area alone while its width is above 0; pointer and keys do too.
        virtual const AM_Rect& getPaintExclusion() const = 0;
        // A skin's setup is being applied over several ticks.
        virtual bool isSkinPending() const = 0;
        // Nothing may be drawn (a skin is being rebuilt).
        virtual bool isDrawingSuspended() const = 0;
        virtual void beginUndo(AM_UndoObject* record) = 0;
        virtual void endUndo() = 0;
        virtual void undo() = 0;
        virtual void redo() = 0;
        // See AM_ViewControlHost::beginTextInput.
        virtual bool beginTextInput(AM_ViewControl* control, int32_t length, char* value, const char* text,
                                    bool severalLines) = 0;
        virtual void acceptModalInput() = 0;
        virtual void cancelModalInput() = 0;
        virtual bool isKeyControlEnabled() const = 0;
        virtual void setEditPaneVisible(bool visible) = 0;
        virtual bool isEditPaneVisible() const = 0;
        virtual void toggleConstructionHistory() = 0;
        // The engine's "PCore"/"UI_op" as the editor found it.
        virtual int32_t getUiOpCount() const = 0;
        // The rectangles invalidated since the last paint, and painting them.
        virtual const AM_DirtyRects& getDirtyRects() const = 0;
        virtual void draw() = 0;

    protected:
        ~Editor() = default;
    };

    // `editor` and `undoHistory` outlive this; `bridge` (may be null) is the editor's link to the engine.
    AM_ViewUserInput(Editor& editor, AM_UndoHistory& undoHistory, AM_View_Interface* bridge)
        : editor(editor), undoHistory(undoHistory), bridge(bridge) {}
    AM_ViewUserInput(const AM_ViewUserInput&) = delete;
    AM_ViewUserInput& operator=(const AM_ViewUserInput&) = delete;

    // ---- Pointer. True when a control tracks the mouse from now on.
    bool handleMouseDown(AM_Point& point, uint32_t modifiers);
    void handleMouseDrag(AM_Point& point);
    void handleMouseUp(AM_Point& point);
    void handleDoubleClick(AM_Point& point, uint32_t modifiers);
    // `step` is +1 or -1 per wheel message.
    void handleMouseWheel(AM_Point& point, uint32_t modifiers, int32_t step);
    // The pointer moved with no button held.
    void handleMouseHover(AM_Point& point);
    // The control under `point` (GUI units) answers whether the point is its own; true without one.
    bool queryControlAt(AM_Point point, int32_t kind);
    // Ends the wheel gesture of `control` after `ticks` ticks without wheel messages.
    void closeControlDelayed(AM_ViewControl* control, int32_t ticks);
    // Counts the wheel gesture down, once per tick.
    void tickWheelGesture();
    bool isWheelGestureOpen() const { return wheelControl != nullptr && wheelCountdown > 0; }

    // ---- Keys: codes are characters (8 Backspace, 9 Tab, 13 Enter, 27 Escape, 28 to 31 left, right, up,
    // down). True when handled.
    bool handleKeyEvent(int32_t key, uint32_t modifiers);
    bool handleModalKey(int32_t key);
    bool sendKeyToFocusControl(int32_t key, uint32_t modifiers);
    // A key typed through an object message: it is taken even while a pointer event is being handled.
    void releasePointer() { mouseDownActive = false; }

    // ---- The tracked control and the selection
    void setTrackedControl(AM_ViewControl* control);
    // Makes `control` the tracked one without the side effects of setTrackedControl.
    void trackControl(AM_ViewControl* control) { trackedControl = control; }
    AM_ViewControl* getTrackedControl() const { return trackedControl; }
    bool isTracking() const { return tracking; }
    // Sets or clears the selected mark of `control`, or deselects everything with null.
    void selectControl(AM_ViewControl* control, bool select);
    // Deselects everything, then selects `control` (none with null).
    void selectAlone(AM_ViewControl* control);
    bool hasMultiSelection() const;
    AM_ViewControl* getSelectionRoot() const { return selectionRoot; }
    void setSelectionRoot(AM_ViewControl* control) { selectionRoot = control; }
    // Deletes the selection with undo (the editing key Backspace).
    void deleteSelectionWithUndo();
    bool isCloneInProgress() const { return cloneInProgress; }
    // A control going away is no longer tracked, hovered, focused, selected or an anchor.
    void forgetControl(const AM_ViewControl* control);

    // ---- State the editor sets and asks
    AM_Point getLastMousePosition() const { return {lastMouseX, lastMouseY}; }
    uint32_t getLastModifiers() const { return lastModifiers; }
    int32_t getMouseDownCount() const { return mouseDownCount; }
    // While locked every key goes to handleModalKey and pointer events are dropped.
    void setInputLocked(bool locked) { inputLocked = locked; }
    bool isInputLocked() const { return inputLocked; }
    // The window's modal text input: 1 or 2 take Enter and Escape, 4 only Escape.
    void setModalInputState(int32_t state) { modalInputState = state; }
    // The parameter descriptions last touched by a mouse-down, newest first (`age` 0 to 9); null when none.
    const ParamInfo* getRecentValue(int32_t age) const;
    // Whether the product lets the user edit its skin (the shortcut keys of edit mode); off by default.
    void setSkinEditingEnabled(bool on) { skinEditing = on; }
    bool isSkinEditingEnabled() const { return skinEditing; }
    void setFirstClickEnabled(bool on) { firstClickEnabled = on; }
    bool getFirstClickEnabled() const { return firstClickEnabled; }

private:
    AM_ViewControl* controlAt(AM_Point point) const;
    void convertPoint(AM_Point& point) const;
    bool insidePaintExclusion(AM_Point point) const;
    void endWheelGesture();
    bool refuseDuringSetup(bool fromMouseDown);
    bool editModeMouseDown(AM_ViewControl*& control, uint32_t modifiers);
    void rebuildSelection();
    void noteRecentValue(AM_ViewControl* control);
    bool handleEditingKey(int32_t key, uint32_t modifiers);
    void moveSelectionByKey(float dx, float dy);
    void selectNextVisibleSibling();
    // Shows a hidden pane on top or hides a shown one; true when it was shown.
    bool togglePane(const char* name, const char* opening, const char* missing);
    bool navigate(int32_t key);

    Editor& editor;
    AM_UndoHistory& undoHistory;
    AM_View_Interface* bridge;
    bool mouseDownActive = false;
    bool tracking = false;
    AM_ViewControl* trackedControl = nullptr;
    float lastMouseX = 0;
    float lastMouseY = 0;
    uint32_t lastModifiers = 0;
    bool inputLocked = false;
    int32_t mouseDownCount = 0;
    AM_ViewControl* wheelControl = nullptr;
    int32_t wheelCountdown = 0;
    AM_ViewControl* hoverControl = nullptr;
    bool hoverAccepted = false;
    AM_Point lastHoverPoint{};
    AM_ViewControl* keyFocusControl = nullptr;
    AM_ViewControl* navigationAnchor = nullptr;
    int32_t navigationAxis = 0;
    AM_ViewControl* selectionRoot = nullptr;
    bool selectionDragMode = false;
    bool selectionDragSelects = false;
    bool firstClickEnabled = false;
    bool cloneInProgress = false;
    bool skinEditing = false;
    const ParamInfo* recentValues[kRecentValues] = {};
    int32_t recentValueCount = 0;
    int32_t modalInputState = 0;
    char renameBuffer[32] = {};
};
