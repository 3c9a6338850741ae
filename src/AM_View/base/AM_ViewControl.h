#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewMessage.h"
#include "AM_View/draw/AM_Rect.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/prefs/AM_View_IPreferenceListener.h"

class AM_Colour;
class AM_Context;
struct AM_MenuEntry;
class AM_Graphic;
class AM_ValueToStringObject;
class AM_ViewControl;
class AM_ViewControlLearnMenu;
class View_AbstractButtonActionProvider;

// The static description of one port (or listener port) of a control type: its number, its name as menus
// and setup lines show it, and the parameter types it accepts.
struct AM_ViewControl_PortDescription {
    int32_t index = 0;
    char name[32] = {};
    int32_t numParamTypes = 0;
    const int32_t* paramTypes = nullptr;
};

// One port of a control: the parameter it shows and edits (null when unconnected) and its curved value.
struct AM_ViewControl_Port {
    const AM_ViewControl_PortDescription* description = nullptr;
    AM_ViewControl* owner = nullptr;
    ParamInfo* parameter = nullptr;
    int32_t paramOffset = 0;  // first parameter of the module the port was re-pointed to (message 68)
    int32_t numListeners = 0; // listener ports of other controls bound to this port
    AM_ValueToStringObject* valueToString = nullptr;
    float value = 0.0f;
};

// The texts a choice parameter offers for typed entry, in value order from the parameter's minimum.
struct AM_ViewChoiceList {
    const AM_Name32* entries = nullptr;
    int32_t count = 0;
};

// The entry of `list` that typed `text` selects: the first entry whose first letter equals the first typed
// letter (ASCII case ignored); with more typed letters, those whose remaining letters occur in order in the
// entry, the one where the last typed letter is matched earliest winning (the earlier entry on a tie).
// -1 when none qualifies. [any thread]
int32_t findEntryByTypedText(const AM_ViewChoiceList& list, const char* text);

// The value curve of a parameter: direction 0 turns a control position (in the parameter's range) into a
// parameter value, direction 1 is its exact inverse. A skew of 0.5 is linear and maps the middle of the
// range to min + |skew| * (max - min); a negative skew mirrors the curve about the middle; a skew of 0 (or
// 1) is taken as linear. Stepped kinds round to whole numbers; the result is rounded to two decimals.
// [any thread]
float applyValueCurve(const ParamInfo& info, int32_t direction, float value);

// Edit flags of a control.
constexpr uint32_t kEditMoveSelection = 0x1;
constexpr uint32_t kEditDragLeft = 0x2;
constexpr uint32_t kEditDragTop = 0x4;
constexpr uint32_t kEditDragRight = 0x8;
constexpr uint32_t kEditDragBottom = 0x10;
constexpr uint32_t kEditMode = 0x10000;
constexpr uint32_t kEditLocked = 0x20000;
constexpr uint32_t kEditNoLockEntry = 0x40000;
constexpr uint32_t kEditFixedSize = 0x80000;
constexpr uint32_t kEditSelected = 0x100000;
constexpr uint32_t kEditSecondary = 0x200000;
constexpr uint32_t kEditMouseInEditMode = 0x800000;
constexpr uint32_t kEditDisposed = 0x1000000;
constexpr uint32_t kEditHidden = 0x2000000;

// GUI flags of a control besides kGuiControlBit.
constexpr int32_t kGuiTimerBit = 0x80000;
constexpr int32_t kGuiDisplayBit = 0x800000;
constexpr int32_t kGuiShapeViewBit = 0x10000;
constexpr int32_t kGuiSurfaceBits = 0x4000 | 0x8000;
// A surface child of a pane: it chooses how the children after it are composited.
constexpr int32_t kGuiSurfaceBit = 0x4000;
// A filter: a control that works on the composed pixels of the offscreen pane it sits in (its parent's
// getOffScreenContext). It paints after the children before it, and when it is the pane's last filter,
// light or primitive the pane composites its buffer into the target right after it. Given in setup's GUI
// flags.
constexpr int32_t kGuiFilterBit = 0x8000;

// What the edit menu's colour roll call carries: the slot's submenu (its "standard" and "default"
// submenus follow it as the next two), the answer's message number and the slot.
struct AM_ColourMenuQuery {
    int32_t menu = 0;
    int32_t answer = kMessageColourMenuAnswer;
    int32_t slot = 0;
};

// What an "Attach Pane" roll call carries: the control whose submenu the panes fill (it handles their
// items, command kPaneMenuCommand with the pane as user data) and the panes it holds, whose items are
// checked.
struct AM_PaneMenuQuery {
    static constexpr int32_t kPaneMenuCommand = 16;

    AM_ViewControl* asker = nullptr;
    const AM_ViewControl* const* attached = nullptr;
    int32_t attachedCount = 0;
};

// The base of every control of the editor. A control is a GUI object with absolute bounds in unscaled
// window pixels, ports through which it shows and edits the engine's parameters (through the editor's
// bridge), listener ports that follow other controls' ports, colour and graphic slots, layers, a timer and
// edit-mode behaviour. A control type's creator constructs it and calls setup once.
//
// Threads: everything runs on the editor's GUI thread. Host automation reaches controls only through the
// bridge, which hands the values over to the GUI thread's tick.
// A layer mask that takes in every layer of a pane.
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// What a control declares once to AM_ViewControl::setup, named so that a creator states only what it has
// (with designated initialisers). The arrays must outlive the control: its ports keep pointers into them.
struct AM_ViewControlSetup {
    int32_t guiFlags = 0;
    int32_t numPorts = 0;
    const AM_ViewControl_PortDescription* ports = nullptr;
    int32_t numListenerPorts = 0;
    const AM_ViewControl_PortDescription* listenerPorts = nullptr;
    // The colour and graphic slots, each filled from the skin's "default<slot>" entry.
    int32_t numColours = 0;
    const AM_Name32* colourNames = nullptr;
    int32_t numGraphics = 0;
    const AM_Name32* graphicNames = nullptr;
    bool timerEnabled = false;
};

class AM_ViewControl : public AM_GuiObject, public AM_View_IPreferenceListener {
public:
    // Edit mode on, all layers, mouse enabled, named "Control <instance number>". [GUI thread]
    AM_ViewControl(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Disconnects every port, leaves its listener bindings, tells the other controls and the view manager to
    // drop their references to it (message 38, controlDestroyed), then goes as a GUI object. [GUI thread]
    ~AM_ViewControl() override;

    // Called once by the creator: GUI flags, ports, listener ports, colour and graphic slots (taking the
    // skin's "default<slot>" colours and graphics) and the timer. [GUI thread]
    void setup(const AM_ViewControlSetup& declaration);

    // All of the following: [GUI thread].
    virtual const char* getTypeName() const = 0;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // An InterCom message addressed to this control by its name; the base ignores it.
    virtual void receiveCom(const char*, const char*) {}

    // ---- Ports and parameters
    int32_t getNumPorts() const { return static_cast<int32_t>(ports.size()); }
    const AM_ViewControl_PortDescription* getPortDescription(int32_t port) const;
    // Null beyond the last port.
    AM_ViewControl_Port* getPortRecord(int32_t port);
    // The first port whose description name equals `name`, or null.
    AM_ViewControl_Port* getPortByName(const char* name);
    // Connects port `port` to `info` (null disconnects). A type the port does not accept is refused and
    // logged; so is a parameter whose eight connections are taken, which leaves the port unconnected.
    // Shows the current value at once; the first connected port names the control's label.
    virtual void connectParameterPort(int32_t port, ParamInfo* info);
    // Re-points every connected port to the parameter of the same short name in module `module`.
    virtual void reassignToModule(int32_t module, bool withSiblings);
    virtual void addPortListener(int32_t port, bool add);
    // The bridge's value of the port's parameter; null beyond the last port or without a parameter.
    virtual float* getValuePointer(int32_t port);
    // The texts a typed choice can select; none in the base.
    virtual AM_ViewChoiceList getValueList(int32_t) { return {}; }
    virtual ParamInfo* getParamInfo(int32_t port);
    virtual float getValue(int32_t port);
    virtual float getMinValue(int32_t port);
    virtual float getMaxValue(int32_t port);
    // Engine to control: stores the curved value, tells listeners (message 53) and redraws.
    virtual void setParameterValue(int32_t port, const float* value);
    // Control to engine: sends the parameter value of control position `value`, then shows it where the
    // bridge did not (a port connected to no parameter slot).
    virtual void setValueFromUser(int32_t port, const float* value);
    // Sends `value` to the port's parameter (the bridge shows it in every connected control) and shows its
    // value information.
    virtual void sendValue(int32_t port, const float* value);
    virtual void showValueInfo(int32_t port, const float* value);
    // The title of the text dialog this control opens (beginTextInput): what the text is for.
    static constexpr const char* kTextInputTitle = "Enter Text";
    virtual const char* textInputTitle() const { return kTextInputTitle; }
    // What that text dialog edits, in editor units: the dialog opens with its field over it. The whole
    // control unless it edits one part of itself (a field, a row). [GUI thread]
    virtual AM_Rect textInputArea() const { return getBounds(); }
    // Whether the status panel shows `parameter` when the user sets it: not the editor's own settings out
    // of MIDI's reach (its page, its scale), over which the panel keeps the preset's name. [any thread]
    static bool showsInStatusPanel(const ParamInfo& parameter);
    virtual void showCurrentValueInfo();
    virtual float applyCurve(int32_t port, int32_t direction, float value);

    // ---- Listener ports
    int32_t getNumListenerPorts() const { return static_cast<int32_t>(listeners.size()); }
    const AM_ViewControl_PortDescription* getListenerPortDescription(int32_t index) const;
    // Binds listener port `index` to `provider` (null unbinds), leaving the old provider first.
    virtual void setListener(int32_t index, AM_ViewControl_Port* provider);
    AM_ViewControl_Port* getListener(int32_t index) const;
    // A bound provider's value changed; the base does nothing.
    virtual void listenerValueChanged(int32_t, const float*) {}
    // The listener port named `name`, -1 when none.
    virtual int32_t findListenerPort(const char* name) const;

    // ---- Typed value entry and the wheel
    // A key for this control: true when the control used it (a digit or choice text typed, a value entered
    // or stepped), false for every other key, which then goes back to the host.
    virtual bool keyDown(int32_t character, uint32_t modifiers);
    // Ends a typed entry in progress (a mouse-down does): the next key starts a new one.
    static void endTyping();
    virtual bool acceptsValueTyping();
    // Around a wheel gesture (the view manager ends it some ticks after the last wheel message). A control
    // that takes part in wheel gestures, when the mouse is not down on it, tells the host about the touch of
    // every connected parameter and opens one "Wheel Parameter" undo record per parameter that holds a
    // value, so that the gesture is one host edit and one undo step; endWheel ends exactly what beginWheel
    // began: a wheel turned during a drag leaves the drag's touches and undo group to the mouse-up.
    // A control whose wheel at the start changes something else (wheelChangesParameters false) opens
    // them once its wheel reaches its parameters (openWheelEdit).
    virtual void beginWheel();
    virtual void endWheel();
    virtual bool handlesWheel() const { return wheelEnabled; }
    void setWheelEnabled(bool on) { wheelEnabled = on; }
    bool isWheelActive() const { return wheelActive; }
    bool isGestureActive() const { return gestureActive; }

    // ---- Label
    // Unless this is a pane: the text of the label that is its first child (a control whose type is
    // "Label"), when it has one.
    virtual void setLabelText(const char* text);
    // Unless this is a pane: the first child's text when that child is a label, else this control's own
    // text when it is a label itself; otherwise null.
    virtual const char* getLabelText() const;
    // The text a text-showing control (a label) shows; the base shows none and ignores the setter.
    virtual void setText(const char*) {}
    virtual const char* getText() const { return nullptr; }
    virtual bool isPane() const { return false; }
    // The button actions this control offers to buttons; none by default.
    virtual View_AbstractButtonActionProvider* getButtonActionProvider() { return nullptr; }
    // An embedded part of the control that callers know by the control's kind (a table answers its
    // button-action provider); none by default.
    virtual void* getExtension() { return nullptr; }
    // Whether a click on this control passes through the MIDI-learn pane to it (a layer selector marked
    // "throughMidiLearn"); no by default.
    virtual bool passesClicksThroughMidiLearn() const { return false; }
    // Whether MIDI learn takes all of the control's learnable parameters together (a button, a control
    // link) instead of asking which one; no by default.
    virtual bool learnsParametersTogether() const { return false; }

    // ---- Colour and graphic slots; getters answer null beyond the slots.
    int32_t getNumColours() const { return static_cast<int32_t>(colours.size()); }
    const char* getColourName(int32_t i) const;
    AM_Colour* getColour(int32_t i) const;
    virtual void setColour(AM_Colour* colour, int32_t i);
    virtual void setColourByName(AM_Colour* colour, const char* slotName);
    int32_t getNumGraphics() const { return static_cast<int32_t>(graphics.size()); }
    const char* getGraphicName(int32_t i) const;
    AM_Graphic* getGraphic(int32_t i) const;
    virtual void setGraphic(AM_Graphic* graphic, int32_t i);
    virtual void setGraphicByName(AM_Graphic* graphic, const char* slotName);

    // ---- Geometry (absolute window coordinates in unscaled pixels)
    const AM_Rect& getBounds() const { return bounds; }
    void copyBounds(AM_Rect& out) const { out = bounds; }
    virtual AM_Rect getDrawBounds() const { return bounds; }
    float getRelativeX() const;
    float getRelativeY() const;
    virtual void moveBy(float dx, float dy, bool withSiblings, bool withSelection);
    virtual void moveTo(AM_Point point, bool withSelection);
    // Grows each edge outwards by its amount; no side ends below 6 pixels.
    virtual void resizeBy(float growLeft, float growTop, float growRight, float growBottom,
                          bool withSelection);
    // Sets the size exactly (no minimum, unlike resizeBy), keeping the position and the children: the
    // layout containers size their children with it.
    void setSize(float newWidth, float newHeight);
    // Scales the size, and the children's offsets from this control, by (sx, sy).
    virtual void scaleBy(float sx, float sy, bool withSiblings, bool withSelection);
    // Adds `offset` to the position; children given relative to this control become absolute.
    virtual void offsetBy(AM_Point offset);
    // Places the control against `reference` by an alignment code (AM_Rect::alignTo), keeping its size.
    virtual void setBounds(const AM_Rect& reference, int32_t alignment, bool withSelection);
    // The union of the bounds (with `accumulate`: and `rect`, and the next siblings'); in edit mode the
    // children's too.
    virtual void getExtent(AM_Rect& rect, bool accumulate);
    virtual AM_Rect getClippedBounds();
    virtual void boundsChanged() {}
    virtual void notifyParent(AM_ViewControl* child);
    virtual void childChanged(AM_ViewControl* child) { notifyParent(child); }

    // ---- Tree and hit tests
    // Appends `child` as the last child on layers `layerMask`; with `offsetToParent` the child's bounds are
    // taken relative to this control.
    virtual void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent);
    // The control that takes a mouse event at `point` (edges inclusive; later siblings and overlays above),
    // or null: this control and its next siblings answer in turn through `resolveHit`, the last first.
    AM_ViewControl* getControlInPoint(AM_Point point, bool logRelative, AM_ViewControl* candidate);
    // This control's answer, given the `candidate` its earlier siblings handed on and the answer of its later
    // siblings (`later`, null when none took the point).
    virtual AM_ViewControl* resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                       AM_ViewControl* later);
    // The candidate this control hands on to its next sibling: itself when it shows and holds `point` above
    // `candidate`.
    virtual AM_ViewControl* passCandidate(AM_Point point, AM_ViewControl* candidate);
    virtual AM_ViewControl* getSiblingBelow(AM_Point point);
    virtual AM_ViewControl* getControlInRect(const AM_Rect& rect, bool logRelative);
    // Adds every visible control of this subtree with a z-order of at most `maxZ` that the root's hit test
    // at its centre answers.
    virtual void collectTopmost(std::vector<AM_ViewControl*>& list, int32_t maxZ);
    // The nearest ancestor whose type name is "Rack", or null.
    AM_ViewControl* findEnclosingRack() const;

    // ---- Visibility, layers and z-order
    // Sets the visibility of this control and its subtree where `layerMask` meets its layers, and with
    // `withSiblings` of its next siblings (see setNextSiblingsVisible).
    virtual void setVisible(bool on, uint32_t layerMask, bool withSiblings);
    // Whether this control stays hidden when a walk over its parent's children shows them (a pane shown
    // only on request); asked directly, it shows.
    virtual bool staysHiddenInWalks() const;
    // False when `honourHidden` and the hidden edit flag is set; else the visible mark.
    virtual bool isVisible(bool honourHidden) const;
    virtual bool isDisplayed();
    virtual void setLayerMask(uint32_t mask) { layerMask = mask; }
    virtual uint32_t getLayerMask() const { return layerMask; }
    virtual bool isContainer() const { return container; }
    void setContainer(bool on) { container = on; }
    virtual int32_t getNumLayers() const { return numLayers; }
    virtual int32_t getCurrentLayer() const { return currentLayer; }
    virtual void selectLayer(int32_t) {}
    virtual const char* getLayerName(int32_t) const { return nullptr; }
    virtual void addLayer() {}
    virtual int32_t getZOrder() const { return zOrder; }
    virtual void setZOrder(int32_t z) { zOrder = z; }

    // ---- Painting
    virtual void draw(AM_Context*) {}
    // The context in which this control composes its children (panes and surfaces); null for others.
    virtual AM_Context* getOffScreenContext() const { return nullptr; }
    // Paints this control (when `drawSelf`), its edit frame and markers (when `drawEdit`) and its subtree
    // where it meets `clip`; with `withSiblings` the next siblings follow.
    virtual void paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                           bool withSiblings);
    // Paints the next siblings' trees one after another.
    void paintNextSiblings(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit);
    virtual void drawTree(AM_Context* context, bool withSiblings);
    // As an overlay: whether this control paints every pixel of `area` itself, so that nothing under it
    // needs painting there. The base covers nothing.
    virtual bool coversRect(const AM_Rect&) const { return false; }
    // In the tree: whether painting this control sets every pixel of `area` to an opaque colour, so that
    // its parent's own drawing there cannot be seen and is left out. The base hides nothing.
    virtual bool hidesParentIn(const AM_Rect&) const { return false; }
    // As an overlay: paints this control and its subtree within `area`, above the tree.
    virtual void drawOverlay(AM_Context* context, const AM_Rect& area);
    // As an overlay just listed in z-order: may list others again (the host's `reinsertOverlay`) so that
    // they paint after it. `overlays` is the list in painting order; `reinserted` holds the overlays listed
    // again in this round, `recheck` says whether this listing is one of them. The base does nothing.
    virtual void overlayListChanged(const std::vector<AM_ViewControl*>&, std::vector<const AM_ViewControl*>&,
                                    bool) {}
    virtual void drawEditFrame(AM_Context* context);
    virtual void drawMarkers(AM_Context*) {}
    virtual void drawHighlight(AM_Context* context, bool fill, uint32_t strokeColour, uint32_t fillColour);
    virtual bool hasRoundOutline() const { return false; }
    bool isFocusHighlighted() const { return focusHighlighted; }
    // Asks the view manager to repaint the control's area in the next paint pass.
    virtual void redraw();
    int32_t getRedrawCount() const { return redrawCount; }
    virtual void showBoundsInfo();

    // ---- Timers
    virtual void timer() {}
    // Whether a timer that polls values the engine changes without naming them (meter levels, plots)
    // may find new ones in this tick (AM_ViewControlHost::isEnginePollDue); true without a host.
    bool isEnginePollDue() const;
    // Whether the timer has nothing to do on a tick that brings no news: no block rendered, no value set,
    // no paint, no input since the last tick (it polls only what those bring, and counts nothing down). The
    // editor leaves out a tick whose chain is quiet and that has nothing else to do; false unless a
    // control says so.
    virtual bool isTimerQuiet() const { return false; }
    virtual bool isTimerEnabled() const { return (flags & kGuiTimerBit) != 0; }
    virtual void setTimerEnabled(bool on);
    // For a control whose timer has nothing to do while it is hidden (a page not shown): the tick's chain
    // leaves it out while hidden and takes it back once shown. [GUI thread]
    void setTimerOnlyWhileShown() { timerOnlyWhileShown = true; }
    // Appends to the chain at `tail` every control of `node`'s subtree and next siblings (depth first)
    // that has its timer enabled and is outside edit mode (and shown, if its timer runs only while shown).
    // [GUI thread]
    static void collectTimerChain(AM_ViewControl* node, AM_ViewControl**& tail);
    // The same for the display chain (also in edit mode).
    static void collectDisplayChain(AM_ViewControl* node, AM_ViewControl**& tail);
    // Ticks this control and the rest of its chain. A control met again while its chain runs logs
    // "circular timer!"; the rest of the chain then waits for the next tick.
    void runTimerChain();
    AM_ViewControl* getTimerNext() const { return timerNext; }
    AM_ViewControl* getDisplayNext() const { return displayNext; }

    // ---- Input
    virtual bool handleMouseDown(AM_Point point, uint32_t modifiers);
    virtual void handleMouseDrag(int32_t kind, AM_Point point);
    virtual void handleMouseUp(AM_Point point);
    virtual bool handleDoubleClick(AM_Point point, uint32_t modifiers);
    virtual bool handleKey(int32_t character, uint32_t modifiers);
    virtual void mouseWheel(int32_t kind, float delta);
    virtual bool mouseDown(AM_Point, uint32_t) { return false; }
    virtual void mouseDrag(int32_t, float, float, AM_Point) {}
    virtual void mouseUp(AM_Point) {}
    virtual void doubleClick(AM_Point, uint32_t) {}
    // The pointer entered the control with no button held (from `previous` to `point`): true to hear its
    // moves and its leaving. The base refuses.
    virtual bool hoverEnter(AM_Point, AM_Point) { return false; }
    virtual void hoverMove(AM_Point, AM_Point) {}
    virtual void hoverLeave() {}
    // A mouse-up of the control's drag was lost; the next mouse-down tells it.
    virtual void dragInterrupted() {}
    // A popup-menu entry this control added (its target) was chosen from the menu opened with `tag`; true
    // when handled. The base carries out the edit menu's commands (kEditMenuTag) and those of its
    // MIDI-learn and assignment menus; controls with menus of their own take theirs first.
    virtual bool performMenuCommand(int32_t, int32_t, int32_t, const AM_MenuEntry* entry);
    uint32_t getMouseDownModifiers() const { return mouseDownModifiers; }
    bool isMouseEnabled() const { return mouseEnabled; }
    void setMouseEnabled(bool on);

    // ---- Edit state
    bool isEditMode() const { return (editFlags & kEditMode) != 0; }
    // Switches edit mode for this control and its subtree (and the next siblings with `withSiblings`).
    virtual void setEditMode(bool on, bool withSiblings);
    uint32_t getEditFlags() const { return editFlags; }
    void setEditFlags(uint32_t bits) { editFlags = bits; }
    bool isSelected() const { return (editFlags & kEditSelected) != 0; }
    AM_ViewControl* getNextSelected() const { return nextSelected; }
    void setNextSelected(AM_ViewControl* next) { nextSelected = next; }
    AM_ViewControl* getPrototype() const { return prototype; }
    void setPrototype(AM_ViewControl* control) { prototype = control; }

    // ---- Editing (AM_ViewControl_Edit.cpp)
    // Command codes of the edit menu (low 16 bits; the high 16 bits carry an index), opened with
    // kEditMenuTag.
    static constexpr int32_t kEditMenuTag = 0x7FFFFFFF;
    static constexpr int32_t kEditCreateControl = 1;
    static constexpr int32_t kEditRename = 2;
    static constexpr int32_t kEditSelectModule = 7;
    static constexpr int32_t kEditSelectChildren = 8;
    static constexpr int32_t kEditLocked = 11;
    static constexpr int32_t kEditZOrder = 12;
    static constexpr int32_t kEditLayerMask = 15;
    static constexpr int32_t kEditModuleGui = 3;
    static constexpr int32_t kEditSetGraphic = 4;
    static constexpr int32_t kEditSetColour = 18;
    static constexpr int32_t kEditConnectParameter = 6;
    static constexpr int32_t kEditBindListener = 20;
    static constexpr int32_t kEditSizeToFit = 21;
    static constexpr int32_t kEditReassignChildren = 22;
    static constexpr int32_t kEditSelectLayer = 13;
    static constexpr int32_t kEditAddLayer = 14;
    // More ports times modules than this list only the parameters of the menu module.
    static constexpr int32_t kMaxFullParameterMenus = 100;
    // Fills the edit menu at `point` (with `open`: begins it with kEditMenuTag and the control's name, and
    // shows it): in edit mode the Parameters menu (per port and module, or for one module with "Select
    // Module" when all of them would be too many), "Listeners", "Graphics" (per slot "none" and the skin's
    // graphics by folder), "Colours" (per slot "standard", "default", "none" and the skin's colours),
    // "LayerMask", a container's "Layers", z-order, "locked", "Rename Control" and "Select Children".
    virtual void buildEditMenu(AM_Point point, bool open);
    // Carries out edit-menu command `command` (`userData`: what the item carries); true when handled.
    bool performEditCommand(int32_t command, void* userData);
    // The pieces of the edit menu that the skin editor's value fields open for this control's slots and
    // ports (the items target this control and carry edit-menu commands): the colour roll call for slot
    // `slot` into submenu `menu`, whose two submenus of standard and default colours follow it; one
    // checkable item per module under `menu` choosing the menu module, the menu module's checked; and under
    // `menu` the listed parameters of the menu module that port `port` accepts, its own checked.
    void addColourChoices(int32_t menu, int32_t slot);
    void addModuleChoices(int32_t menu);
    void addPortParameterItems(int32_t menu, int32_t port);
    // Refills the editor's inspector panes for this control after it was selected from a tree view or
    // edited there; the base has no panes to refill.
    virtual void updateInspector() {}
    // A copy of this control, `dx`, `dy` away, as the last child of `newParent` (null: this control's
    // parent): its slots, visibility, layers, edit flags and property values, its children's copies, and
    // ports connected as the host's clone mode says (AM_ViewControlHost::getCloneMode); this control becomes
    // its prototype. With `withSiblings` the next siblings are copied too, and the rest of the selection
    // chain always is. Null when the host makes no control of this type.
    AM_ViewControl* clone(bool withSiblings, AM_ViewControl* newParent, float dx, float dy);
    // Gives `copy` the state of a subclass that the property list does not hold; the base has none.
    virtual void copyStateTo(AM_ViewControl*) {}
    // Layer `index` (0..31) leaves or joins the mask, except that the only layer stays; 32 takes all.
    void toggleLayer(int32_t index);
    // First among the siblings (drawn below them), or last (drawn above them).
    void sendToBack();
    void bringToFront();
    // Starts editing the name in the window's text entry; the entry's end comes back as message 67.
    void beginRename();
    // The name typed for a rename (message 67): shorter than 3 characters or taken by another control of
    // the tree, the old name stays.
    void finishRename(const char* text);
    // Sets or clears the disposed mark on the subtree (and with `withSiblings` on the next siblings').
    void setDisposed(bool on, bool withSiblings);
    // The module whose parameters the Parameters menu lists when all of them would be too many.
    static int32_t getMenuModuleIndex();
    static void setMenuModuleIndex(int32_t index);
    // Appends every control of this subtree and of the next siblings' whose type name is `typeName`.
    void findControlsOfType(const char* typeName, std::vector<AM_ViewControl*>& list);

    // ---- Setup-script lines
    // Writes this control's lines (outputControl), then its children's, then its next siblings'; an
    // immutable control and its subtree write nothing, its siblings still do.
    void outputControlTree(std::FILE* file);
    // "CONTROL" with type, name, bounds relative to the parent, parent and layer mask; one "PROPERTY" line
    // per colour and graphic slot; one "PARAMETER" line per connected port.
    virtual void outputControl(std::FILE* file);
    // The same walk as outputControlTree with outputProperties.
    void outputPropertiesTree(std::FILE* file);
    // The prototype, the bound listener ports and every property that differs from its default.
    virtual void outputProperties(std::FILE* file);
    // A "PROPERTY" line: "colours" and "graphics" fill slot `id` by name ("none" empties it); any other
    // name sets the property record of that name; "prototype" in edit mode names the prototype; the rest
    // reaches propertyChanged.
    virtual void setProperty(const char* name, int32_t id, const char* text);
    // A "PARAMETER" line: connects the port named `portName` to the parameter of that module and short
    // name, with the formatter named `formatterName` (may be null) when it accepts the parameter.
    virtual void connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                                  const char* formatterName);
    // A property was set by name (float and text records) or no record has that name.
    virtual void propertyChanged(const char*) {}

    // ---- MIDI learn (the menu's own part: AM_ViewControlLearnMenu), locking and preferences
    // Command numbers of the MIDI-learn menu (low 16 bits; the high 16 bits carry the port index).
    static constexpr int32_t kCommandAssignSource = 24;
    static constexpr int32_t kCommandMidiLearn = 26;
    static constexpr int32_t kCommandMidiUnLearn = 27;
    static constexpr int32_t kCommandLock = 28;
    static constexpr int32_t kCommandWheelRaster = 29;
    // Appends the learnable parameters of every port (a control link: those of its linked controls).
    virtual void collectLearnableParams(std::vector<ParamInfo*>& list);
    // The MIDI-learn menu of the first 20 ports: the lock item, the learn and unlearn items, the wheel item.
    void buildMidiLearnMenu(AM_ControlMenu& menu);
    // The same menu for the first 20 of `params` (a control link offers its linked controls' parameters);
    // the learn and unlearn commands then act on them.
    void fillMidiLearnMenu(AM_ControlMenu& menu, const std::vector<ParamInfo*>& params);
    // Only the learn and unlearn items of the first 20 ports.
    void addMidiLearnItems(AM_ControlMenu& menu);
    // The assignment menu: for every port whose continuous parameter can be modulated (flag 0x8), a
    // submenu "assign to" with one checkable item per meta parameter of the bridge (command: port in
    // bits 24-31, meta parameter in bits 16-23, 24), checked when one of its targets is the parameter.
    void buildAssignMenu(AM_ControlMenu& menu);
    // Carries out a command of the MIDI-learn or the assignment menu (`checked`: the item's checked state
    // when chosen). False for any other command.
    bool performParameterMenuCommand(int32_t command, bool checked);
    // Fills the control with the editor's "CC set" colour when a learnable parameter has a MIDI
    // assignment, and outlines it with "CC select" while one is a learn target (else "CC unset").
    void drawMidiLearnMarker(AM_Context* context);
    // Marks a control (not a container) with a locked parameter: the editor's graphic "Lock" fitted to the
    // bottom of `area`, else the text "locked" over the control.
    void drawLockMarker(AM_Context* context, const AM_Rect& area);

    // ---- Modulation sources dragged onto the control (kind 1: a source). The source of `name` is its
    // index in the bridge's list of source names; -1 when the name is not listed.
    static constexpr int32_t kDragKindSource = 1;
    int32_t findSourceIndex(const char* name) const;
    // Whether a port's parameter takes the source's index as its value (flag 0x10) and admits it;
    // `sourceIndex` when not negative, else the index of `name`.
    bool canAcceptDrop(const char* name, int32_t sourceIndex) const;
    // Whether a port's parameter can be assigned the source as modulation (flag 0x8) and admits it.
    bool canAcceptAssign(int32_t kind, const char* name) const;
    // The parameter a source dropped here would modulate: the first assignable one that admits it (any
    // assignable one when `name` is no source); null for another kind or none.
    ParamInfo* getDropTarget(int32_t kind, const char* name) const;
    // A dropped source: unless `drop` is handled already, records its index and sets the first value-taking
    // parameter that admits it to that index (marking the drop handled).
    struct DropRecord {
        bool handled = false;
        int32_t sourceIndex = -1;
    };
    void assignDrop(DropRecord& drop, const char* name);

    // Registers the preferences this control (and its subtree, and with `withSiblings` its next siblings)
    // uses, storing defaults, and adds it as listener where it listens; `seen` collects each description
    // once.
    void registerPreferences(bool withSiblings, std::vector<const PreferenceGUIInfo*>& seen);
    // Removes the listeners registered by registerPreferences, of every scope.
    void unregisterPreferences(bool withSiblings);
    // Message 74 re-read every preference; the base does nothing more.
    virtual void preferencesApplied() {}

    AM_ViewControlHost* getControlHost() const { return controlHost; }
    AM_ViewControl* getParentControl() const;
    AM_ViewControl* getFirstChildControl() const;
    AM_ViewControl* getNextSiblingControl() const;

protected:
    AM_View_Interface* bridge() const;
    // The next siblings one after another (never one inside the other), each without its siblings: shown
    // when `on` unless it stays hidden in walks.
    void setNextSiblingsVisible(bool on, uint32_t layerMask);
    // This control's own mark, its subtree left as it is: repainted when it goes, its selection mark gone.
    void setOwnVisible(bool on);
    // Each child shown when `on` and its layers meet `layers` (unless it stays hidden in walks), hidden
    // otherwise: one walk over the children, so that nested containers open in time linear in their controls.
    // A child is told the layers it shows on (`layers`) or those it is hidden for (the others), as a control
    // that follows its parent's layer reads them; a child on no layer is left alone.
    void showChildrenOnLayers(bool on, uint32_t layers);
    // Reports the begin or end of an edit to the host for every connected parameter; with `touchOnly` only
    // for those flagged for it (mouse gestures).
    void reportTouch(bool touched, bool touchOnly);
    // The text typed into this control while its typing goes on (until Enter or a key it does not take),
    // for the control to show; null otherwise.
    const char* typedText() const;
    // Whether the wheel, where the pointer is now, changes the control's connected parameters.
    virtual bool wheelChangesParameters() const { return true; }
    // During a wheel gesture that takes part in gestures and is not inside a drag: tells the host and opens
    // the "Wheel Parameter" records, once per gesture.
    void openWheelEdit();

private:
    // Edit-menu commands: a new child at the menu's point, a graphic's size, the visible children selected.
    void createChildOfType(const char* typeName);
    void sizeToFit(AM_Graphic* graphic);
    void selectChildren();
    void addContainerMenus();
    void addListenerMenus();
    void addSizeToFitMenu();
    void addParameterMenus();
    // Message 52: adds this control's ports that suit the asking control's listener port to its menu.
    void offerPortsTo(AM_ViewControl* listener, int32_t listenerIndex, int32_t menu);
    void addLayerMenus();
    void addGraphicMenus();
    void addColourMenus();
    // Message 51: the colour answering the roll call of `query` becomes an item of its slot's menu.
    void addColourMenuItem(AM_Colour* colour, const AM_ColourMenuQuery& query);
    // Messages 47 and 50: a pane (a container inside the tree, not disposed; for 47 one of more than one
    // layer) adds itself to the asking control's submenu `menu`.
    void addPaneMenuItem(int32_t message, int32_t menu, const AM_PaneMenuQuery& query);
    // A control that goes can no longer be the target of a rename in progress.
    static void forgetRename(const AM_ViewControl* control);
    // Message 68: ports showing parameter `relative` of a module move to the module whose parameters start at
    // `offset`.
    void moveToModuleBase(int32_t relative, int32_t offset);
    bool overlayComesAfter(const AM_ViewControl* other) const;
    void drawHandles(AM_Context* context);
    // The control's name at the top left inside the edit frame `frame`.
    void drawEditName(AM_Context* context, const AM_Rect& frame);
    // Whether a child paints all of `area` (inside our bounds) opaquely over what we would draw.
    bool childHidesSelfIn(const AM_Rect& area) const;
    void invalidateArea(const AM_Rect& area);
    // keyDown without the redraw of the control whose typing the key ends.
    bool takeKey(int32_t character, uint32_t modifiers);
    bool restartTyping(int32_t character, uint32_t modifiers);
    bool typeChoice(int32_t character, uint32_t modifiers, const ParamInfo& info);
    bool typeNumber(int32_t character, uint32_t modifiers, const ParamInfo& info);
    static bool takesNumberCharacter(int32_t character, const ParamInfo& info);
    // '+' or '-': the value one step up or down (0.01 with the fine modifier on a continuous parameter, 10
    // with the coarse one, else 1), within the range.
    bool stepTypedValue(int32_t character, uint32_t modifiers, const ParamInfo& info);
    void publishTyping(const char* title, const char* text);
    // The section a preference description is kept in for this control; null when it has none.
    const char* preferenceSection(const PreferenceGUIInfo& description) const;
    void applyPreferences();
    AM_ViewControlLearnMenu& learnMenu();
    void toggleLocks(bool lock);

    AM_ViewControlHost* controlHost;
    int32_t redrawCount = 0;
    AM_Rect bounds;
    uint32_t layerMask = kAllLayers;
    int32_t numLayers = 0;
    int32_t currentLayer = 0;
    bool focusHighlighted = false;
    bool gestureActive = false;
    bool wheelActive = false;
    bool wheelTouched = false; // beginWheel told the host and opened the undo records
    bool wheelEnabled = false;
    bool visible = false;
    bool timerRunning = false;
    bool timerOnlyWhileShown = false;
    bool container = false;
    bool mouseEnabled = true;
    AM_ViewControl* timerNext = nullptr;
    AM_ViewControl* displayNext = nullptr;
    AM_Point mouseDownPoint{};
    uint32_t mouseDownModifiers = 0;
    int32_t zOrder = 0;
    std::vector<AM_Name32> graphicNames;
    std::vector<AM_Graphic*> graphics;
    std::vector<AM_Name32> colourNames;
    std::vector<AM_Colour*> colours;
    std::vector<AM_ViewControl_Port> ports;
    std::vector<AM_ViewControl_Port*> listeners;
    const AM_ViewControl_PortDescription* listenerDescriptions = nullptr;
    AM_ViewControl* nextSelected = nullptr;
    uint32_t editFlags = kEditMode;
    AM_Rect dragOrigin;
    AM_ViewControl* prototype = nullptr;
    std::unique_ptr<AM_ViewControlLearnMenu> midiLearnMenu; // made on first use (learnMenu)
};
