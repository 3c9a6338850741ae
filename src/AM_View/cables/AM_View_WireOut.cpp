/*
 * Runs the gesture that pulls a cable out of a source socket. mouseDown fixes the start point and
 * picks one of two modes, mouseDrag moves the end point and invalidates what was and what will be
 * drawn, and mouseUp looks up the control under the pointer and hands the result over. From press
 * to release the control is registered as an overlay of its host, and drawOverlay shows the cable
 * from the same moveAllCables, path and pathCount that the mouse methods set. The edit menu lets
 * the control take another source name, which is the name mouseUp passes on.
 */
#include "AM_View/cables/AM_View_WireOut.h"

#include <cstring>

#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/cables/AM_View_WireIn.h"
#include "AM_View/cables/AM_WireGeometry.h"
#include "AM_View/cables/AM_WirePainter.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

// The order must match kRingColour, kInnerColour and kWireColour (0, 1, 2), the indices that
// getColour and setColour are called with.
const AM_Name32 kWireOutColourNames[] = {"Ring", "Inner", "Wire"};
const AM_Name32 kWireOutGraphicNames[] = {"WirePlug"};
// buildEditMenu registers its items under this value and performMenuCommand compares against it,
// so both have to use the same constant.
constexpr int32_t kWireOutCloneItem = (1 << 16) | AM_View_WireIn::kTagDisplay;
// "Wire@": the part of a source's name before the source name.
constexpr std::size_t kSourcePrefixLength = 5;

} // namespace

AM_View_WireOut::AM_View_WireOut(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("Wire Out");
    setup({.numColours = 3,
           .colourNames = kWireOutColourNames,
           .numGraphics = 1,
           .graphicNames = kWireOutGraphicNames});
}

AM_View_WireOut::~AM_View_WireOut() {
    // A control destroyed in mid-drag is still in the host's overlays, because only mouseUp
    // removes it otherwise.
    if (AM_ViewControlHost* host = getControlHost()) host->removeOverlay(this);
}

AM_ViewControl* AM_View_WireOut::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_WireOut(host, *bounds);
}

void AM_View_WireOut::reassignToModule(int32_t module, bool withSiblings) {
    AM_ViewControl::reassignToModule(module, withSiblings);
    const AM_ViewControl* original = getPrototype();
    AM_View_Interface* link = bridge();
    const ModuleInfo* info = link != nullptr ? link->getModuleInfo(module) : nullptr;
    // Without a prototype or module info the name and label stay as they were; the base class has
    // already done its part by then.
    if (original == nullptr || info == nullptr) return;
    AM_STD::debugPrintf("reassigning %s", original->getName());
    char name[64];
    // Keeps the first five characters of the prototype's name and appends the module's short name:
    // "Wire@Osc1" and "Osc2" give "Wire@Osc2".
    std::snprintf(name, sizeof name, "%.5s%s", original->getName(), info->shortName);
    AM_STD::debugPrintf("to %s", name);
    setName(name);
    setLabelText(info->shortName);
}

// With recompute false the stored path stays as it is and only its area is invalidated, which is
// how mouseDrag erases the old cable. Before the first path exists pathCount is 0 and nothing is
// invalidated.
void AM_View_WireOut::updatePath(bool recompute) {
    if (recompute) pathCount = AM_WireGeometry::computeWirePath(startPoint, endPoint, path.data());
    if (AM_ViewControlHost* host = getControlHost(); host != nullptr && pathCount > 0)
        host->invalidateRect(
            AM_WireGeometry::pathBounds(path.data(), pathCount, AM_WireGeometry::kRepaintMargin));
}

AM_Rect AM_View_WireOut::copyBounds() const {
    if (pathCount <= 0) return getBounds();
    return AM_WireGeometry::pathBounds(path.data(), pathCount, 0);
}

void AM_View_WireOut::invalidateLine() {
    const vec2 line[2] = {startPoint, endPoint};
    if (AM_ViewControlHost* host = getControlHost())
        host->invalidateRect(AM_WireGeometry::pathBounds(line, 2, AM_WireGeometry::kRepaintMargin));
}

bool AM_View_WireOut::mouseDown(AM_Point point, uint32_t modifiers) {
    AM_Wires::State& state = AM_Wires::state();
    state.wireInteraction = true;
    const AM_Rect& b = getBounds();
    // The cable starts at the middle of the socket, wherever in it the press landed.
    startPoint = {b.x + b.width * 0.5f, b.y + b.height * 0.5f};
    endPoint = point;
    // A secondary press moves the existing cables, so it takes no new colour. The count asked for
    // here is only logged.
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        int32_t count = 0;
        sendMessage(0, kMessageWireCount, 0, &count);
        AM_STD::debugPrintf("numWires: %d", count);
        moveAllCables = true;
    } else {
        moveAllCables = false;
        ++state.wireColourCounter;
        // The second modulo keeps the index from 0 to kNumColours - 1 even for a negative counter:
        // with 8 colours, -3 gives -3, then 5, then 5.
        colourIndex = ((state.wireColourCounter % AM_Wires::kNumColours) + AM_Wires::kNumColours) %
                      AM_Wires::kNumColours;
        char name[24];
        AM_Wires::colourName(colourIndex, name);
        // When the host has no colour of that name, the previous wire colour stays, but
        // colourIndex is still the one that mouseUp sends.
        if (AM_Colour* colour = getControlHost()->getColour(name)) setWireColour(colour);
        updatePath(true);
        redraw();
    }
    getControlHost()->addOverlay(this, true);
    return true;
}

void AM_View_WireOut::mouseDrag(int32_t, float, float, AM_Point point) {
    if (!moveAllCables) {
        // The old area must be invalidated before updatePath(true) overwrites the points, or parts
        // of the previous cable would stay on screen.
        updatePath(false);
        endPoint = point;
        updatePath(true);
        return;
    }
    // invalidateLine works from endPoint, so it has to run once before the change and once after
    // it. The path is recomputed too because copyBounds reports its extent.
    invalidateLine();
    endPoint = point;
    updatePath(true);
    invalidateLine();
}

void AM_View_WireOut::mouseUp(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    AM_ViewControl* target = root != nullptr ? root->getControlInPoint(point, false, nullptr) : nullptr;
    // A drop on another AM_View_WireOut sends that control's name. A drop on anything else, or on
    // no control, sends null.
    if (moveAllCables) {
        invalidateLine();
        // Dropped back on itself, every cable stays where it is.
        if (target != this)
            sendMessage(0, kMessageWireSourceMoved, 0,
                        dynamic_cast<AM_View_WireOut*>(target) != nullptr
                            ? const_cast<char*>(target->getName())
                            : nullptr);
    } else {
        // endPoint is not set to the release point, so this invalidates the area of the cable as
        // last dragged.
        updatePath(true);
        if (auto* input = dynamic_cast<AM_View_WireIn*>(target)) {
            // Only an AM_View_WireIn takes the cable; over anything else the pulled cable just
            // disappears. The input gets this control's name as its source, then colourIndex as
            // decimal text.
            input->setProperty("WireUp!", 0, getName());
            char number[16];
            std::snprintf(number, sizeof number, "%d", colourIndex);
            input->setProperty("WireColor", 0, number);
        }
    }
    AM_Wires::state().wireInteraction = false;
    if (host != nullptr) host->removeOverlay(this);
    moveAllCables = false;
}

void AM_View_WireOut::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* plug = getGraphic(0)) plug->drawPlain(*context, b, 1.0f);
    if (AM_Colour* ring = getColour(kRingColour)) {
        context->setPaintColour(ring);
        context->fillRect(&b);
    }
    if (AM_Colour* inner = getColour(kInnerColour)) {
        context->setPaintColour(inner);
        // The half-pixel inset keeps a line of width 1 within the bounds: for x 10 and width 20
        // the frame runs from 10.5 to 29.5, and a stroke centred on it covers 10 to 30.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 1.0f);
    }
}

void AM_View_WireOut::drawOverlay(AM_Context* context, const AM_Rect& area) {
    AM_Colour* colour = getWireColour();
    // Without a wire colour the straight line uses the context's current paint colour, while
    // paintWire falls back on the last cable colour it was given.
    if (colour != nullptr) context->setPaintColour(colour);
    if (!moveAllCables && pathCount > 0) {
        AM_WirePainter::paintWire(context, area, path.data(), pathCount, colour);
        return;
    }
    context->drawLine(&startPoint, &endPoint, kMoveLineWidth);
}

void AM_View_WireOut::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    const AM_View_WireIn* last = AM_Wires::state().lastMenuWireIn;
    AM_ViewControl* root = host->getRootControl();
    if (last != nullptr && last->getLastMenuValueNames() != nullptr && root != nullptr) {
        char name[48];
        for (const AM_Name32& text : *last->getLastMenuValueNames()) {
            std::snprintf(name, sizeof name, "Wire@%s", text.text);
            // Names that a control under the root already has are left out, so that the menu
            // doesn't offer a second source of the same name.
            if (AM_GuiObject::findByName(root, name) != nullptr) {
                AM_STD::debugPrintf("%s already exists", name);
                continue;
            }
            // The text also goes along as user data, from which performMenuCommand builds the
            // "Wire@" name again.
            host->addMenuItem(0, kWireOutCloneItem, text.text, this, 0, const_cast<char*>(text.text));
        }
    }
}

bool AM_View_WireOut::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    if (entry != nullptr && context == kEditMenuTag && entry->value == kWireOutCloneItem &&
        entry->userData != nullptr) {
        char name[48];
        // The buffer has the same size as in buildEditMenu, so a long name is cut at the same
        // place as the one checked there.
        std::snprintf(name, sizeof name, "Wire@%s", static_cast<const char*>(entry->userData));
        AM_STD::debugPrint(name);
        setName(name);
    }
    // The base class gets the command in either case, for the clone item after the renaming.
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}
