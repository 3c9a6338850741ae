#pragma once

#include <cstdint>

#include "AM_View/graphics/AM_GraphicMessage.h"
#include "presets/library/AM_PresetListMessage.h"

// The messages the editor's objects send one another (AM_Object::receiveMessage, a control's sendMessage
// and broadcast, the view manager's display chain): one row per message, by number, with who sends it and
// what its argument and data carry. A message has one name; a number means one message. The engine's
// objects hear some of these numbers too, so a number never changes.
//
// The engine's messages are the rows of the engine's table, AudioModulesFrame/core/AM_EngineMessage.h: a
// broadcast reaches engine and editor objects alike, so a number means one message across both tables.
// Rows whose listeners live below the control base are defined there (the graphics' rows in
// AM_View/graphics/AM_GraphicMessage.h, the engine's two that controls hear in its table) and only listed
// here; a unit test checks every row of the editor's, the engine's and these for a shared number:
//   8   kMessageInterCom           (engine) the InterCom object's delivery; the bridge sends it to controls
//                                  by their class bits, which read the texts from the bridge
//   33  kMessageReportTo           (engine) a roll call: every receiver answers the sender with the message
//                                  number given as argument
//   39  kMessageWriteSetup         (draw) write your setup-script lines; data: the open std::FILE*
//   40  kMessageWriteSetupLate     (graphics) the second setup-writing pass; data: the open std::FILE*
//   54  kMessageGraphicChanged     (graphics) to the controls: a graphic they may show changed
//   56  kMessageColourChanged      (graphics) the colour view changed a colour; data: the AM_Colour. Shapes
//                                  and controls painted in it redraw
//   74  kMessageViewInitialised    (graphics) the view is built, or a pane changed in the skin editor:
//                                  controls read their preferences again, bitmaps drop pre-scaled copies
//   127 kMessageLoadPending        (graphics) load pending images; data: an int32_t counter
//   AM_PresetListMessage (63, 70 to 72, 114 to 118, 120 to 122, 126, 198): what a preset list tells every
//                                  control (presets/library/AM_PresetListMessage.h); 63 is also the display
//                                  chain's preset name (data: a C text), and on 70 the view manager
//                                  refreshes the interface and the info display holds its records

// A modulation assigner (or a knob taking a slot from its menu) attaches the slot (data) to the control
// whose port-0 parameter has the index given as argument; without data every attached control detaches.
constexpr int32_t kMessageModulationSlot = 29;
// A control asks every control to answer whether it is selected; argument: the answer's message number.
constexpr int32_t kMessageSelectedQuery = 34;
// The bridge tells whether the engine uses a modulator: argument 1 on, 0 off; data: its module's name. The
// rack lights its lamp, an envelope editor showing that envelope its activity.
constexpr int32_t kMessageModulatorLight = 35;
// A control asks whether it was disposed of (answered through the roll call).
constexpr int32_t kMessageDisposedQuery = 37;
// A control going away: every control drops its references to the sender.
constexpr int32_t kMessageControlGoingAway = 38;
// The skin editor's prototype control changed its size, graphic or colour; the controls of its type follow.
constexpr int32_t kMessagePrototypeResized = 42;
constexpr int32_t kMessagePrototypeGraphic = 43;
constexpr int32_t kMessagePrototypeColour = 44;
// A pane (or the rack, or a button switching a pane) shows another layer; argument: the layer. Tag views
// refresh on it.
constexpr int32_t kMessageLayerChanged = 45;
// A button group's master tells its members its value; argument: the value.
constexpr int32_t kMessageGroupValue = 46;
// The "Attach Pane" roll calls (data AM_PaneMenuQuery, argument the submenu): 47 asks the panes of more than
// one layer, 50 every pane.
constexpr int32_t kMessageListLayeredPanes = 47;
constexpr int32_t kMessageListPanes = 50;
// A colour's answer to the edit menu's roll call (message 33 with this answer, data AM_ColourMenuQuery).
constexpr int32_t kMessageColourMenuAnswer = 51;
// A control asks for the ports that suit its listener port (the edit menu's port list).
constexpr int32_t kMessagePortProviderQuery = 52;
// A control's value changed (engine to control); its listeners follow.
constexpr int32_t kMessageProviderValue = 53;
// A colour view's answer to its own roll call of the colours in use (data: the colour).
constexpr int32_t kMessageRollCallAnswer = 57;
// The edit menu asks a pane (or the rack) to take the sender into the layers of the argument's bits.
constexpr int32_t kMessageEmbedToLayer = 59;
// The display chain (the view manager's sendAlongDisplayChain; 63, the preset name, is the preset list's):
// an information record published (argument: its kind), a drag-over text (data: the receiver's
// AM_DragDrop::DropAction, whose insert text replaces "%1" in its action text; null clears it), a progress
// source (data: a std::shared_ptr<Progress>*, also broadcast by the archive receiver).
constexpr int32_t kMessageInfoRecord = '<';
constexpr int32_t kMessageDragText = '=';
constexpr int32_t kMessageProgress = '>';
// The skin editor's grid key: the edited pane shows or hides its grid.
constexpr int32_t kMessageToggleGrid = 64;
// The window's text entry closed; argument 1 when cancelled; data: the edited text. The control that opened
// it takes the text.
constexpr int32_t kMessageTextInputClosed = 67;
// Ports showing a module's parameter moved to another module (the module grid's reassignment).
constexpr int32_t kMessageModuleBaseMoved = 68;
// The archive receiver installed module content; to the preset views, which read their folder trees again.
constexpr int32_t kMessageModuleContentChanged = 73;
// The preferences dialog changed the GUI scale.
constexpr int32_t kMessageGuiScaleChanged = 75;
// The root view's menu chose a key command; data: the key as text, "@" (8) and "^" (1) modifiers first. The
// view manager types it.
constexpr int32_t kMessageKeyFromMenu = 76;
// A press on the root view (outside every control); modulation assigners end their assignment.
constexpr int32_t kMessageRootPressed = 77;
// The module grid or the rack shows (argument 1) or leaves (0) a module; data: the module's name. Panes
// select the layer of that name.
constexpr int32_t kMessageShowModule = 78;
// The meta XY view's roll call for "Selection 2 X/Y": the selected controls answer with this.
constexpr int32_t kMessageAssignAnswer = 87;
// Between the patch cables' inputs: counting, finding the wire boss, registering, a source moved, the
// chains rebuilt, the cable preferences re-read (sent by the preferences menu too), the painting worker
// stopped.
constexpr int32_t kMessageWireCount = 92;
constexpr int32_t kMessageWireFindBoss = 93;
constexpr int32_t kMessageWireRegister = 94;
constexpr int32_t kMessageWireSourceMoved = 95;
constexpr int32_t kMessageWireRechain = 96;
constexpr int32_t kMessageWirePreferences = 101;
constexpr int32_t kMessageWireStopWorker = 199;
// A rack member renamed after a module asks its parent rack to put it on the layer of that name (data).
constexpr int32_t kMessageRackLayer = 99;
// A control asks whether it shows (answered through the roll call).
constexpr int32_t kMessageVisibilityQuery = 100;
// A hotspot's owner writes its export page; argument: the part of the page (0 to 2).
constexpr int32_t kMessageExport = 104;
// A colour view shows a colour (data: the colour; argument: the slot, -1 its own).
constexpr int32_t kMessageShowColour = 107;
// The colour editor sets a control's colour.
constexpr int32_t kMessageSetColourFromEditor = 108;
// The edit menu changed the property of the object it references (a colour view's component field);
// sent to that object.
constexpr int32_t kMessageReferenceEdited = 109;
// The editor's browser commands, through the root with the list name "Presets" as data: the preset
// manager goes to the parent folder or the top, the browser restores the preset it showed or shows its
// folder or search pane (125, a fresh search, has no sender in the editor; skins may send it).
constexpr int32_t kMessageFolderUp = 111;
constexpr int32_t kMessageClearFolder = 112;
constexpr int32_t kMessageRestorePreset = 113;
constexpr int32_t kMessageShowDirectory = 123;
constexpr int32_t kMessageShowSearch = 124;
constexpr int32_t kMessageShowFreshSearch = 125;
// Asks the view manager whether the missing-resources pane shows; data: an int32_t set to 1 or 0.
constexpr int32_t kMessageMissingResourcesQuery = 128;
// The view manager's setup lines that begin with a full stop; argument: the count; data: the line.
constexpr int32_t kMessageSetupDotLine = 189;
// A control link's edit menu asks every knob, slider and rotary switch to offer itself in its submenu
// (argument: the submenu; data: AM_View_LinkOffer).
constexpr int32_t kMessageLinkOffer = 190;
// Through the root, while a two-level tagger shows (1) or hides (0); the preset browser keeps the list from
// renaming and redirecting saves meanwhile.
constexpr int32_t kMessageTaggerShown = 195;
// Opens a tag filter's category (argument: its ID; sent by the inspector and by the browser showing a
// search).
constexpr int32_t kMessageOpenTagGroup = 196;
