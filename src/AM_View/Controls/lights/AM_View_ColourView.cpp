/*
 * Shows one colour as a swatch, lets the user pick, create, duplicate or rename colours from a
 * popup menu, and edits the shown one through four listened ports or rows of component fields.
 * Most paths first set currentColour, then call validateColourChange, which pushes the components
 * to the connected controls, publishes the info record, announces the change and, in main-editor
 * mode, lays out the rows. Values arriving at the ports take the opposite way through
 * listenerValueChanged. Other controls ask for a colour by message and are answered through
 * requester and requesterSlot.
 */
#include "AM_View/Controls/lights/AM_View_ColourView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_EditMenus.h"
#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr int32_t kColourViewContinuousType[] = {1};
// The port numbers double as indexes into the float rgba[4] arrays below, so their order must stay
// red, green, blue, alpha.
const AM_ViewControl_PortDescription kColourViewListeners[] = {{0, "Red", 1, kColourViewContinuousType},
                                                               {1, "Green", 1, kColourViewContinuousType},
                                                               {2, "Blue", 1, kColourViewContinuousType},
                                                               {3, "Alpha", 1, kColourViewContinuousType}};
const AM_Name32 kColourViewColours[] = {"Background"};
const AM_Name32 kColourViewGraphics[] = {"Background"};
// Compared in performMenuCommand with the low 16 bits of an entry's value, the high bits telling
// the commands apart.
constexpr int32_t kColourViewOwnTag = 5;
// Stepping through the list skips immutable colours for at most this many steps.
constexpr int32_t kMaxImmutableSkips = 300;
// The main editor's margins: beside the swatch two of 12 and the 120-pixel fields, 12 more; below it 36
// and 12.
constexpr float kPaneExtraWidth = 156;
// Added to the height of the stacked elements, each as high as the swatch is wide: three elements
// at width 100 make a pane 348 high.
constexpr float kPaneExtraHeight = 48;
constexpr float kRowSpacing = 18;
// Rows are switched between these two layer masks rather than deleted, so a gradient that grows
// again finds its old rows.
constexpr uint32_t kShownRowLayer = 1;
constexpr uint32_t kHiddenRowLayer = 4;

// Null for a null node as well as for a node of another type, so callers can pass a tree link
// unchecked.
AM_Colour* asColour(AM_Tree* node) {
    return dynamic_cast<AM_Colour*>(node);
}

// Siblings that are not colours are stepped over; null means `colour` was the last one. `colour`
// itself must not be null.
AM_Colour* nextColourOf(AM_Colour* colour) {
    for (AM_Tree* node = colour->getNextSibling(); node != nullptr; node = node->getNextSibling())
        if (AM_Colour* next = asColour(node)) return next;
    return nullptr;
}

AM_Colour* previousColourOf(AM_Colour* colour) {
    for (AM_Tree* node = colour->getPrevSibling(); node != nullptr; node = node->getPrevSibling())
        if (AM_Colour* previous = asColour(node)) return previous;
    return nullptr;
}

// A listened value as a colour component: a sender may give anything.
bool componentOf(const float* value, float& out) {
    // NaN and infinity must go before the clamp, since std::clamp would let a NaN through. On
    // false `out` is left as it was; 1.7 gives 1.
    if (value == nullptr || !std::isfinite(*value)) return false;
    out = std::clamp(*value, 0.0f, 1.0f);
    return true;
}

} // namespace

AM_View_ColourView::AM_View_ColourView(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("ColourView");
    setup({.numListenerPorts = 4,
           .listenerPorts = kColourViewListeners,
           .numColours = 1,
           .colourNames = kColourViewColours,
           .numGraphics = 1,
           .graphicNames = kColourViewGraphics});
}

// Null bounds give a 100 x 100 view at the origin.
AM_ViewControl* AM_View_ColourView::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_ColourView(host, bounds != nullptr ? *bounds : AM_Rect{0, 0, 100, 100});
}

// The red port stands for all four: a view with only, say, its alpha port connected does not count
// as slider driven.
bool AM_View_ColourView::isSliderDriven() const {
    const AM_ViewControl_Port* red = getListener(kPortRed);
    return red != nullptr && red->owner != nullptr;
}

// Sets just the pointer and the label. Callers that want the ports, the info record and the
// picture to follow must also call validateColourChange and redraw. Null is allowed and shows "no
// colour".
void AM_View_ColourView::showColour(AM_Colour* colour) {
    currentColour = colour;
    setLabelText(colour != nullptr ? colour->getName() : "no colour");
}

// Cases that end in break are also handed to the control base at the end; those that return are
// used up here.
void AM_View_ColourView::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    auto* from = dynamic_cast<AM_ViewControl*>(sender);
    switch (message) {
    case kMessageColourChanged:
        // The pointer is only compared, not followed, so any `data` will do here.
        if (data != nullptr && data == currentColour) redraw();
        break;
    case kMessageRollCallAnswer:
        // Only answers to this view's own roll call (message 33) carry a query.
        if (auto* colour = dynamic_cast<AM_Colour*>(sender);
            colour != nullptr && argument == kMessageReportTo && data != nullptr) {
            AM_STD::debugPrintf("Colour: %s", colour->getName());
            // Elements of a gradient and immutable colours get no menu item. The item carries the
            // colour as its user data, which is how performMenuCommand tells picking from
            // creating.
            if (colour->isMutable() && !colour->isElement() && getControlHost() != nullptr) {
                AM_STD::debugPrint("Mutable!");
                getControlHost()->addMenuItem(static_cast<const AM_ColourMenuQuery*>(data)->menu,
                                              kCommandPickColour, colour->getName(), this, 0, colour);
            }
        }
        return;
    case kMessageShowColour: {
        // A slot of 0 or more is a request to edit that slot, remembered for tellRequester. A
        // negative one is a broadcast, followed only by a view that is slider driven or the main
        // editor.
        if (argument >= 0) {
            // Null when the sender is not a control; tellRequester then does nothing.
            requester = from;
            requesterSlot = argument;
            AM_STD::debugPrintf("%s AM_Message_ColourViewSelectColour for %s colour %d", getName(),
                                sender != nullptr ? sender->getName() : "", static_cast<int>(argument));
        } else if (!isSliderDriven() && !mainEditor) {
            return;
        }
        auto* colour = static_cast<AM_Colour*>(data);
        if (colour != nullptr) {
            // A main editor with connected sliders keeps its present colour when offered an
            // immutable one.
            if (!(isSliderDriven() && mainEditor && !colour->isMutable())) {
                showColour(colour);
                validateColourChange();
                redraw();
            }
        } else if (argument == 1) {
            // A null colour clears the view only for slot 1; with any other argument the shown
            // colour stays.
            showColour(nullptr);
            redraw();
        }
        break;
    }
    case kMessageReferenceEdited:
        // A component field edited the colour: the other fields and the listened controls follow.
        if (dynamic_cast<AM_View_EditMenus*>(sender) != nullptr) mouseWheel(0, 0);
        return;
    case kMessageTextInputClosed:
        if (renaming != nullptr) {
            // A non-zero argument means the entry was cancelled. The test of `renaming` keeps this
            // branch to text inputs begun by beginRenameColour.
            finishRenameColour(argument != 0);
            return;
        }
        break;
    case kMessageControlGoingAway:
        // No message 108 may reach a control that went.
        if (from != nullptr && from == requester) requester = nullptr;
        break;
    default:
        break;
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

// Fills the host's own record in place and then has it published; without a record or a colour
// nothing is sent. Longer names are cut to the size of the title.
void AM_View_ColourView::publishColourInfo() {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(1) : nullptr;
    if (record == nullptr || currentColour == nullptr) return;
    record->source = this;
    std::snprintf(record->title, sizeof record->title, "%s", currentColour->getName());
    // The word is formed unsigned from components limited to 0..1: red at the top bit never overflows.
    std::snprintf(record->text, sizeof record->text, "RGBA: %X",
                  static_cast<unsigned>(currentColour->getRGBA32()));
    host->publishInfoRecord(1, false);
}

// Changes one component and keeps the other three: 0.5 at the blue port turns (1, 0, 0, 1) into
// (1, 0, 0.5, 1). The new value is not written back through the ports here, as
// validateColourChange would do.
void AM_View_ColourView::listenerValueChanged(int32_t index, const float* value) {
    float v = 0;
    if (currentColour != nullptr && index >= kPortRed && index <= kPortAlpha && componentOf(value, v)) {
        float rgba[4];
        currentColour->getRGBAFloat(rgba);
        rgba[index] = v;
        currentColour->setRGBAFloat(rgba[0], rgba[1], rgba[2], rgba[3]);
        AM_STD::debugPrintf("changing ColourProperty of %s", currentColour->getName());
        sendMessage(0, kMessageColourChanged, 0, currentColour);
        publishColourInfo();
    }
    redraw();
}

// Carries the state of currentColour outwards after it was chosen or edited; without a colour it
// does nothing. It does not redraw the view, which is left to the caller.
void AM_View_ColourView::validateColourChange() {
    if (currentColour == nullptr) return;
    AM_STD::debugPrint("validateColourChange()");
    float rgba[4];
    currentColour->getRGBAFloat(rgba);
    for (int32_t i = kPortRed; i <= kPortAlpha; ++i) {
        // Each port is tested by itself, because isSliderDriven vouches only for red. The
        // description's index says which parameter of the owner takes the component.
        const AM_ViewControl_Port* port = getListener(i);
        if (port != nullptr && port->owner != nullptr && port->description != nullptr)
            port->owner->setParameterValue(port->description->index, &rgba[i]);
    }
    publishColourInfo();
    sendMessage(0, kMessageColourChanged, 0, currentColour);
    // layOutRows uses currentColour unchecked and relies on the test at the top of this method.
    if (mainEditor) layOutRows();
}

// Sizes the pane and the view for one square per element, then binds the component rows. With a
// width of 100 and three elements the view becomes 100 x 300 and the pane 256 x 348. currentColour
// must not be null.
void AM_View_ColourView::layOutRows() {
    AM_ViewControl* pane = getParentControl();
    if (pane == nullptr) return;
    // Redrawn before and after the resize, so that both the old and the new area are covered.
    pane->redraw();
    const float width = getBounds().width;
    const int32_t n = currentColour->getNumElements();
    pane->setSize(width + kPaneExtraWidth, static_cast<float>(n) * width + kPaneExtraHeight);
    pane->redraw();
    setSize(width, static_cast<float>(n) * width);
    int32_t i = 0;
    for (; i < n; ++i) {
        AM_Colour* element = currentColour->getElement(i);
        if (element == nullptr) {
            AM_STD::debugPrint("no colour for gradient...");
            break;
        }
        bindElementRows(element, i, width);
    }
    unbindSurplusRows(n);
    // Only a pane that is already visible is shown again, so that choosing a colour does not open
    // a hidden editor.
    if (pane->isVisible(true)) pane->setVisible(true, 0xFFFFFFFFu, false);
}

namespace {

// Finds a row by its name, which counts from 1: element 0, row 2 is "*i*ColSlider_1_3". Null when
// there is no such control or it is of another type.
AM_View_EditMenus* findRow(AM_ViewControl* root, int32_t element, int32_t row) {
    // Room for any two numbers: a control's name is shorter, so a longer text finds nothing.
    char name[48];
    std::snprintf(name, sizeof name, "*i*ColSlider_%d_%d", static_cast<int>(element + 1),
                  static_cast<int>(row + 1));
    return dynamic_cast<AM_View_EditMenus*>(AM_GuiObject::findByName(root, name));
}

} // namespace

// Points the rows of one element at its components, reusing rows found by name and cloning the
// missing ones. The very first row is the template for all clones; without it no row is bound.
void AM_View_ColourView::bindElementRows(AM_Colour* element, int32_t index, float width) {
    AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
    AM_View_EditMenus* templateRow = root != nullptr ? findRow(root, 0, 0) : nullptr;
    if (templateRow == nullptr) return;
    for (int32_t j = 0; j < kRowsPerElement; ++j) {
        AM_View_EditMenus* row = findRow(root, index, j);
        if (row == nullptr) {
            // The last argument is the row's vertical offset: element 1, row 2 at width 100 gives
            // 100 + 18 * 2 = 136.
            row = dynamic_cast<AM_View_EditMenus*>(
                templateRow->clone(false, nullptr, 0, static_cast<float>(index) * width + kRowSpacing * j));
            if (row == nullptr) continue;
            char name[AM_Name32::kCapacity];
            std::snprintf(name, sizeof name, "*i*ColSlider_%d_%d", static_cast<int>(index + 1),
                          static_cast<int>(j + 1));
            // The name is what lets findRow meet this clone at the next layout instead of another
            // being made.
            row->setName(name);
        }
        // In HSV mode the rows up to blue move on to the components starting at hue; the rows
        // after blue keep their number in both modes.
        const int32_t component =
            hsvMode && j <= AM_View_EditMenus::kComponentBlue ? j + AM_View_EditMenus::kComponentHue : j;
        row->setColourComponentReference(this, element, component);
        row->setLayerMask(kShownRowLayer);
    }
}

// Releases the rows from element `firstUnused` on and hides them. Clearing the reference matters
// as much as hiding, since a row must not go on pointing at an element of a colour no longer
// shown.
void AM_View_ColourView::unbindSurplusRows(int32_t firstUnused) {
    AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
    if (root == nullptr) return;
    for (int32_t i = firstUnused; i < kMaxElementRows; ++i)
        for (int32_t j = 0; j < kRowsPerElement; ++j) {
            AM_View_EditMenus* row = findRow(root, i, j);
            // Rows are made in ascending order, so after the first gap the search moves on to the
            // next element.
            if (row == nullptr) break;
            row->setColourComponentReference(nullptr, nullptr, j);
            row->setLayerMask(kHiddenRowLayer);
        }
}

// Derives hue, saturation and value anew from RGB, for the colour itself and for the trees
// starting at its first child and at the next colour in the list. Called before
// validateColourChange, so that rows bound in HSV mode find current values.
void AM_View_ColourView::updateHsv() {
    if (currentColour == nullptr) return;
    currentColour->rgbToHsv();
    if (AM_Colour* first = asColour(currentColour->getFirstChild())) first->updateHsvTree();
    if (AM_Colour* next = nextColourOf(currentColour)) next->updateHsvTree();
}

// The slot of -1 marks an announcement: a receiving view does not take the sender for a requester.
void AM_View_ColourView::broadcastChoice() {
    if (currentColour != nullptr) sendMessage(0, kMessageShowColour, -1, currentColour);
}

// Hands the colour straight to the control that asked, with the slot number it gave, so it knows
// which of its colours to replace.
void AM_View_ColourView::tellRequester() {
    if (requester != nullptr && currentColour != nullptr)
        requester->receiveMessage(this, kMessageSetColourFromEditor, requesterSlot, currentColour);
}

// A plain click on a main editor or a view without sliders switches between RGB and HSV and, if
// there is a colour, ends there. With a modifier held, on a slider-driven view outside main-editor
// mode, or with no colour, the menu opens.
bool AM_View_ColourView::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((!isSliderDriven() || mainEditor) && modifiers == 0) {
        hsvMode = !hsvMode;
        updateHsv();
        validateColourChange();
        if (currentColour != nullptr) {
            broadcastChoice();
            return false;
        }
    }
    openMenu(point);
    return false;
}

void AM_View_ColourView::openMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    host->beginMenu(0, point, 0);
    // The same command as for picking, but with null user data, which performMenuCommand takes as
    // a request for a new colour.
    host->addMenuItem(0, kCommandPickColour, "create new Colour", this, 0, nullptr);
    host->addMenuItem(0, kCommandNewGradient, "create new Gradient", this, 0, nullptr);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    if (currentColour != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "Duplicate %s", currentColour->getName());
        // The table keeps the pointer unless told to copy: these texts are the function's own.
        host->addMenuItem(0, kCommandDuplicate, text, this, kMenuCopyText, nullptr);
        std::snprintf(text, sizeof text, "Rename %s", currentColour->getName());
        host->addMenuItem(0, kCommandRename, text, this, kMenuCopyText, nullptr);
        if (currentColour->isGradient())
            host->addMenuItem(0, kCommandAddElement, "add Gradient Element", this, 0, nullptr);
        host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    }
    // Lives on the stack, so the colours must answer during sendMessage and not keep its address.
    // Their answers come back to receiveMessage, which adds an item for each suitable one; hence
    // the roll call precedes showPopupMenu.
    AM_ColourMenuQuery query;
    query.menu = 0;
    query.answer = kMessageRollCallAnswer;
    sendMessage(kGuiColourBit, kMessageReportTo, query.answer, &query);
    host->showPopupMenu(0, 0);
}

// Steps through the colours, forward for a positive delta, backward for a negative one. A main
// editor goes on past immutable colours: from A, with B immutable, it lands on C, and from the
// last it wraps to the first. With no current colour it starts at the first.
void AM_View_ColourView::mouseWheel(int32_t, float delta) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    AM_Colour* first = services != nullptr ? services->getFirstColour() : nullptr;
    if (delta != 0) {
        AM_Colour* reached = currentColour;
        for (int32_t step = 0; step <= kMaxImmutableSkips; ++step) {
            AM_Colour* next = nullptr;
            if (reached != nullptr) next = delta > 0 ? nextColourOf(reached) : previousColourOf(reached);
            // Forward past the last wraps to the first; back from the first stays there.
            const bool atStart = next == nullptr && delta < 0 && reached == first;
            reached = next != nullptr ? next : first;
            if (!mainEditor || reached == nullptr || reached->isMutable() || atStart) break;
        }
        currentColour = reached;
        updateHsv();
    }
    showColour(currentColour);
    validateColourChange();
    redraw();
    if (currentColour != nullptr && !isSliderDriven()) broadcastChoice();
}

// Passes ownership of `colour` to the services. On false the colour has been deleted, so the
// caller must drop its pointer.
bool AM_View_ColourView::adopt(AM_Colour* colour) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services != nullptr && services->adoptColour(colour)) return true;
    delete colour;
    return false;
}

// An opaque black element at location 1, not yet in any tree: the caller must add it to a
// gradient, which then holds it.
AM_Colour* AM_View_ColourView::makeElement() {
    auto* element = new AM_Colour(getControlHost(), nullptr);
    element->setRGBAFloat(0, 0, 0, 1);
    element->setLocation(1);
    element->setIsElement(true);
    return element;
}

bool AM_View_ColourView::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                            const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t tag = entry->value & 0xFFFF;
    // The main-editor switch belongs to the edit menu and is tested first, before the filter below
    // passes other contexts to the base.
    if (context == kEditMenuTag && entry->value == kCommandMainEditor) {
        mainEditor = !mainEditor;
        return true;
    }
    if (context != 0 || (tag != kCommandPickColour && tag != kColourViewOwnTag))
        return AM_ViewControl::performMenuCommand(a, context, c, entry);
    if (tag == kCommandPickColour) {
        auto* colour = static_cast<AM_Colour*>(entry->userData);
        // No user data means "create new Colour": an opaque black one, shown only once it has been
        // adopted.
        if (colour == nullptr) {
            colour = new AM_Colour(getControlHost(), nullptr);
            colour->setRGBAFloat(0, 0, 0, 1);
            if (!adopt(colour)) return true;
        }
        showColour(colour);
        updateHsv();
        validateColourChange();
        redraw();
        if (!isSliderDriven() && !mainEditor) broadcastChoice();
        tellRequester();
        return true;
    }
    switch (entry->value) {
    case kCommandRename:
        beginRenameColour();
        break;
    case kCommandNewGradient: {
        auto* gradient = new AM_Colour(getControlHost(), "GRADIENT");
        gradient->setRGBAFloat(1, 1, 1, 1);
        if (!adopt(gradient)) break;
        // Added after the adoption, so a refused gradient is deleted before an element exists.
        gradient->add(makeElement());
        showColour(gradient);
        updateHsv();
        validateColourChange();
        redraw();
        if (!isSliderDriven() && !mainEditor) broadcastChoice();
        break;
    }
    case kCommandAddElement:
        // Elements go only into gradients; the menu offers the item on the same condition.
        if (currentColour == nullptr || !currentColour->isGradient()) break;
        if (AM_Colour* element = makeElement()) {
            currentColour->add(element);
            AM_STD::debugPrintf("adding colour %s to %s", element->getName(), currentColour->getName());
        }
        updateHsv();
        validateColourChange();
        redraw();
        break;
    case kCommandDuplicate: {
        if (currentColour == nullptr) break;
        AM_STD::debugPrint("DUPLICATED COLOUR");
        auto* copy = new AM_Colour(*currentColour, getControlHost());
        AM_STD::debugPrintf("-> %s", copy->getName());
        if (!adopt(copy)) break;
        showColour(copy);
        updateHsv();
        validateColourChange();
        redraw();
        tellRequester();
        break;
    }
    default:
        break;
    }
    return true;
}

// The text input both starts from renameBuffer and writes into it after this method has returned,
// hence a member and not a local. The colour is remembered apart from currentColour, which may
// change while the entry is open.
void AM_View_ColourView::beginRenameColour() {
    AM_ViewControlHost* host = getControlHost();
    if (currentColour == nullptr || host == nullptr) return;
    std::snprintf(renameBuffer, sizeof renameBuffer, "%s", currentColour->getName());
    // Set before the input begins, so that a closing message finds it, and taken back if the input
    // is refused.
    renaming = currentColour;
    if (!host->beginTextInput(this, static_cast<int32_t>(sizeof renameBuffer), renameBuffer, renameBuffer,
                              false))
        renaming = nullptr;
}

// Needs `renaming` to be set, which receiveMessage checks. It is cleared first, on cancelling too,
// so a later closing message is not taken for this entry.
void AM_View_ColourView::finishRenameColour(bool cancelled) {
    AM_Colour* renamed = std::exchange(renaming, nullptr);
    if (cancelled) return;
    // The entry writes within the buffer; a name keeps whole UTF-8 characters within 31 bytes.
    renameBuffer[sizeof renameBuffer - 1] = '\0';
    renamed->setName(renameBuffer);
    // Another colour may have been chosen meanwhile; its label then stays.
    if (renamed == currentColour) showColour(renamed);
    publishColourInfo();
    sendMessage(0, kMessageColourChanged, 0, renamed);
    redraw();
}

void AM_View_ColourView::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(scope.host())) {
        using Kind = AM_ControlMenuEntry::Kind;
        const AM_ControlMenu menu{{Kind::Separator, {}, 0, 0, nullptr},
                                  {Kind::Item, "MainEditor", kCommandMainEditor,
                                   kMenuItemCheckable | (mainEditor ? kMenuItemChecked : 0u), nullptr}};
        services->addControlMenu(0, this, menu);
    }
}

// Paints from back to front: the graphic or the checkerboard, then the background colour, then the
// current one, so a translucent colour lets the layers below show through. The fills leave a
// border of one pixel.
void AM_View_ColourView::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    const AM_Rect inner{b.x + 1, b.y + 1, b.width - 2, b.height - 2};
    if (AM_Graphic* graphic = getGraphic(0)) {
        graphic->drawPlain(*context, b, 1);
    } else {
        // A 2 x 2 checkerboard, so that a translucent colour shows as such.
        const float halfW = std::floor(inner.width / 2), halfH = std::floor(inner.height / 2);
        context->setPaintColourRGBA(0x000000FFu);
        context->fillRect(&inner);
        context->setPaintColourRGBA(0xFFFFFFFFu);
        // White squares over the black fill: an inner size of 98 gives quarters of 49. With an odd
        // size the rounding leaves the last column or row black.
        const AM_Rect topLeft{inner.x, inner.y, halfW, halfH};
        const AM_Rect bottomRight{inner.x + halfW, inner.y + halfH, halfW, halfH};
        context->fillRect(&topLeft);
        context->fillRect(&bottomRight);
    }
    if (AM_Colour* background = getColour(0)) {
        context->setPaintColour(background);
        context->fillRect(&inner);
    }
    if (currentColour != nullptr) {
        context->setPaintColour(currentColour);
        context->fillRect(&inner);
    }
}

// Saves the colour by name and the editor mode only when it is on; setProperty reads both back
// under the same names.
void AM_View_ColourView::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    if (currentColour != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='editColour' id='0' value='%s'", getName(),
                     currentColour->getName());
    if (mainEditor)
        std::fprintf(file, "\nPROPERTY control='%s' name='MainEditor' id='0' value='YES'", getName());
}

void AM_View_ColourView::setProperty(const char* name, int32_t id, const char* value) {
    if (name != nullptr && std::strcmp(name, "editColour") == 0) {
        // Looked up by name in the host; a null value or no host clears the colour. Only the
        // pointer is set here, without label, ports or messages.
        currentColour =
            getControlHost() != nullptr && value != nullptr ? getControlHost()->getColour(value) : nullptr;
        return;
    }
    if (name != nullptr && std::strcmp(name, "MainEditor") == 0) {
        // The presence of the property is enough, whatever its value, matching outputProperties,
        // which leaves it out when the mode is off.
        mainEditor = true;
        return;
    }
    AM_ViewControl::setProperty(name, id, value);
}
