/*
 * Shows one graphic at a time, scaled down to fit over a grey background, and lets the user step
 * through the graphics list, pick one from a menu and change its adjustments. Clicks, arrow keys,
 * menu picks and the two stepping ports all end in showGraphic, which sets the current graphic,
 * brings the bound adjustment controls into line with it and redraws. In the other direction, a
 * moved control arrives in listenerValueChanged, which writes the value into the graphic and
 * refreshes it. The syncing flag keeps these two directions apart. Copied adjustments sit in one
 * process-wide clipboard, so they can be pasted in another view.
 */
#include "AM_View/Controls/lights/AM_View_CompositeView.h"

#include <algorithm>
#include <cmath>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/values/AM_View_Slider.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr int32_t kCompositeSteppedType[] = {0};
constexpr int32_t kCompositeContinuousType[] = {1};
// From Exposure on, the entries follow the order of kAdjustmentRanges, because a port's adjustment
// is found by subtracting kPortFirstAdjustment from its index. Moving an entry in one table
// without the other would give a control the wrong range.
const AM_ViewControl_PortDescription kCompositeListeners[] = {
    {0, "Prev Graphic", 1, kCompositeSteppedType},  {1, "Next Graphic", 1, kCompositeSteppedType},
    {2, "Background", 1, kCompositeContinuousType}, {3, "Value", 1, kCompositeContinuousType},
    {4, "Exposure", 1, kCompositeContinuousType},   {5, "Offset", 1, kCompositeContinuousType},
    {6, "Gamma", 1, kCompositeContinuousType},      {7, "Hue", 1, kCompositeContinuousType},
    {8, "Saturation", 1, kCompositeContinuousType}, {9, "Brightness", 1, kCompositeContinuousType}};
const AM_Name32 kCompositeColours[] = {"CompositeViewBackground", "Text", "Highlight"};
const AM_Name32 kCompositeGraphics[] = {"Alpha", "Shape"};
constexpr int32_t kCompositeOwnTag = 5;
constexpr uint32_t kCompositeSecondaryButton = 2;
constexpr int32_t kCompositeLeftArrow = 28;
constexpr int32_t kCompositeRightArrow = 29;

// The range and default an adjustment's control shows, by adjustment (Exposure to Brightness).
struct AdjustmentRange {
    float minimum;
    float maximum;
    float defaultValue;
};
constexpr AdjustmentRange kAdjustmentRanges[kAdjustmentCount] = {
    {-12, 12, 0}, {-50, 50, 0}, {-2, 2, 0}, {0, 360, 0}, {-100, 100, 0}, {-100, 100, 0}};

// The last accumulated adjustments copied by any composite view of the process. [GUI thread]
struct AdjustmentClipboard {
    float values[kAdjustmentCount] = {};
    bool filled = false;
};
// The function-local static is created on the first call and then shared. It holds plain numbers
// and no pointer to the source graphic, so a paste does not depend on that graphic still existing.
AdjustmentClipboard& adjustmentClipboard() {
    static AdjustmentClipboard clipboard;
    return clipboard;
}

// Siblings that are not graphics are skipped by the cast. Null means that no graphic follows;
// wrapping round is left to the caller.
AM_Graphic* nextCompositeGraphic(AM_Graphic* graphic) {
    for (AM_Tree* node = graphic->getNextSibling(); node != nullptr; node = node->getNextSibling())
        if (auto* next = dynamic_cast<AM_Graphic*>(node)) return next;
    return nullptr;
}

} // namespace

AM_View_CompositeView::AM_View_CompositeView(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("CompositeView");
    // The counts must match the lengths of the three arrays above, since a bare pointer carries no
    // length.
    setup({.numListenerPorts = 10,
           .listenerPorts = kCompositeListeners,
           .numColours = 3,
           .colourNames = kCompositeColours,
           .numGraphics = 2,
           .graphicNames = kCompositeGraphics,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_CompositeView::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_CompositeView(host, bounds != nullptr ? *bounds : AM_Rect{0, 0, 128, 128});
}

void AM_View_CompositeView::listenerValueChanged(int32_t index, const float* newValue) {
    if (newValue == nullptr) return;
    const float v = *newValue;
    AM_STD::debugPrintf("AM_CompositeView::listenerValueChanged %d %f", index, static_cast<double>(v));
    switch (index) {
    case kPortPrevious:
        // Zero is ignored so that a button sending 1 when pressed and 0 when released steps once,
        // not twice.
        if (v == 0) return;
        AM_STD::debugPrint("PREVIOUS Graphic");
        previousGraphic();
        return;
    case kPortNext:
        if (v == 0) return;
        AM_STD::debugPrint("NEXT Graphic");
        nextGraphic();
        return;
    case kPortBackground:
        // Stored as received; draw limits it to 0..1 when it paints.
        backgroundGrey = v;
        redraw();
        return;
    case kPortValue:
        value = v;
        redraw();
        return;
    default:
        break;
    }
    const int32_t adjustment = index - kPortFirstAdjustment;
    // While syncAdjustmentControls is writing to the controls, a value coming back through here is
    // dropped; otherwise showing a graphic would store its accumulated values as its own
    // adjustments. The range check also keeps the cast to Adjustment valid, and NaN or infinity
    // never reaches the graphic.
    if (syncing || currentGraphic == nullptr || adjustment < 0 || adjustment >= kAdjustmentCount ||
        !std::isfinite(v))
        return;
    currentGraphic->setAdjustment(static_cast<Adjustment>(adjustment), v);
    currentGraphic->refresh(false);
    redraw();
}

void AM_View_CompositeView::nextGraphic() {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    AM_Graphic* next = currentGraphic != nullptr ? nextCompositeGraphic(currentGraphic) : nullptr;
    // After the last graphic, or with none current, stepping goes on from the first. Without
    // services there is no list, and the view then shows nothing.
    if (next == nullptr && services != nullptr) next = services->getFirstGraphic();
    showGraphic(next);
}

void AM_View_CompositeView::previousGraphic() {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    AM_Graphic* first = services != nullptr ? services->getFirstGraphic() : nullptr;
    // The list links forward only: the one before the current is found from the first, and without a
    // current graphic (or from the first) the walk ends on the last.
    AM_Graphic* previous = nullptr;
    // With a list A, B, C and B current, the walk stops at B with previous at A. With A current,
    // previous is still null at A, so the walk runs on and ends with C. An empty list gives null.
    for (AM_Graphic* g = first; g != nullptr; g = nextCompositeGraphic(g)) {
        if (g == currentGraphic && previous != nullptr) break;
        previous = g;
    }
    showGraphic(previous);
}

void AM_View_CompositeView::showGraphic(AM_Graphic* graphic) {
    currentGraphic = graphic;
    // Must follow the assignment above, since the controls are filled from currentGraphic.
    syncAdjustmentControls();
    if (currentGraphic != nullptr) setLabelText(currentGraphic->getName());
    redraw();
}

void AM_View_CompositeView::syncAdjustmentControls() {
    // Set for the whole loop, because any of the writes below may come back as a listener call.
    syncing = true;
    for (int32_t i = 0; i < kAdjustmentCount; ++i) {
        AM_ViewControl_Port* port = getListener(kPortFirstAdjustment + i);
        if (port == nullptr || port->owner == nullptr || port->description == nullptr) continue;
        const AdjustmentRange& range = kAdjustmentRanges[i];
        // The range goes in before the value, so the slider receives the value with this
        // adjustment's limits already in place. Controls of other types get only the value.
        if (auto* slider = dynamic_cast<AM_View_Slider*>(port->owner))
            slider->setRange(range.minimum, range.maximum, range.defaultValue);
        // With no graphic, the controls return to the table's defaults.
        const float v = currentGraphic != nullptr
                            ? currentGraphic->getAccumulatedAdjustment(static_cast<Adjustment>(i))
                            : range.defaultValue;
        port->owner->setParameterValue(port->description->index, &v);
    }
    syncing = false;
}

void AM_View_CompositeView::doubleClick(AM_Point, uint32_t) {
    nextGraphic();
}

bool AM_View_CompositeView::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & kCompositeSecondaryButton) == 0) {
        nextGraphic();
        return false;
    }
    openMenu(point);
    return false;
}

bool AM_View_CompositeView::keyDown(int32_t character, uint32_t) {
    if (character == kCompositeLeftArrow) {
        previousGraphic();
        return true;
    }
    if (character == kCompositeRightArrow) {
        nextGraphic();
        return true;
    }
    return false;
}

void AM_View_CompositeView::openMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    host->beginMenu(0, point, 0);
    // These commands act on the current graphic, so they are offered only when there is one. The
    // graphic list further down is added either way, which lets the user choose a first graphic.
    if (currentGraphic != nullptr) {
        const uint32_t adjusted = currentGraphic->hasAdjustments(true) ? 0u : kMenuDisabled;
        const uint32_t pasteable = adjustmentClipboard().filled ? 0u : kMenuDisabled;
        host->addMenuItem(0, kCommandCopyGraphic, "Copy Graphic", this, 0, nullptr);
        host->addMenuItem(0, kCommandEditCopied, "Edit Copied", this, 0, nullptr);
        host->addMenuItem(0, kCommandCopyAdjustments, "Copy Adjustments", this, adjusted, nullptr);
        host->addMenuItem(0, kCommandPasteAdjustments, "Paste Adjustments", this, pasteable, nullptr);
        host->addMenuItem(0, kCommandResetAdjustments, "Reset Adjustments", this, adjusted, nullptr);
        host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    }
    host->addPathMenuItems(0, kCommandGraphicTag, this);
    host->showPopupMenu(0, 0);
}

// Needs a current graphic, which both callers check, and kAdjustmentCount values. All are set
// before the single refresh, and the controls are synced last so that they read the finished
// state.
void AM_View_CompositeView::setOwnAdjustments(const float* values) {
    for (int32_t i = 0; i < kAdjustmentCount; ++i)
        currentGraphic->setAdjustment(static_cast<Adjustment>(i), values[i]);
    currentGraphic->refresh(false);
    syncAdjustmentControls();
    redraw();
}

bool AM_View_CompositeView::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                               const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    // The low 16 bits hold the tag that says whose item it is; the full value tells this view's
    // own commands apart in the switch below.
    const int32_t tag = entry->value & 0xFFFF;
    // Taken here without any action, so the base class does not see this tag from the edit menu.
    if (context == kEditMenuTag && tag == kCompositeOwnTag) return true;
    if (context != 0 || (tag != kCompositeOwnTag && tag != kCommandGraphicTag))
        return AM_ViewControl::performMenuCommand(a, context, c, entry);
    if (tag == kCommandGraphicTag) {
        // The cast is unchecked, so items with this tag must carry an AM_Graphic or null as their
        // data.
        auto* chosen = static_cast<AM_Graphic*>(entry->userData);
        AM_STD::debugPrintf("setting EditGraphic: %s", chosen != nullptr ? chosen->getName() : "");
        showGraphic(chosen);
        return true;
    }
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    AdjustmentClipboard& clipboard = adjustmentClipboard();
    switch (entry->value) {
    case kCommandCopyAdjustments:
        if (currentGraphic == nullptr) break;
        for (int32_t i = 0; i < kAdjustmentCount; ++i)
            clipboard.values[i] = currentGraphic->getAccumulatedAdjustment(static_cast<Adjustment>(i));
        clipboard.filled = true;
        break;
    case kCommandPasteAdjustments:
        if (currentGraphic != nullptr && clipboard.filled) setOwnAdjustments(clipboard.values);
        break;
    case kCommandResetAdjustments: {
        const float zero[kAdjustmentCount] = {};
        if (currentGraphic != nullptr) setOwnAdjustments(zero);
        break;
    }
    case kCommandCopyGraphic:
        if (services != nullptr) services->setCopiedGraphic(currentGraphic);
        break;
    case kCommandEditCopied:
        if (services != nullptr && services->getCopiedGraphic() != nullptr)
            showGraphic(services->getCopiedGraphic());
        break;
    default:
        break;
    }
    return true;
}

// Returns the centred, whole-pixel rectangle for the graphic, keeping its proportions up to
// rounding and never enlarging it. A 400 x 300 graphic in a 200 x 100 view at 0, 0 first becomes
// 200 x 150, then 133.3 x 100, and ends as 133 x 100 at x 34, y 0.
AM_Rect AM_View_CompositeView::fittedRect() {
    if (currentGraphic == nullptr) return {};
    const AM_Rect& b = getBounds();
    const float gw = currentGraphic->getWidth();
    const float gh = currentGraphic->getHeight();
    // The fitting divides by the graphic's size: one without an area is not drawn.
    if (!(gw > 0) || !(gh > 0) || !std::isfinite(gw) || !std::isfinite(gh)) return {};
    float w = gw;
    float h = gh;
    if (gw > b.width) {
        h = b.width / gw * gh;
        w = b.width;
    }
    // Tests the height left by the width step, not the original, so both limits hold afterwards.
    if (h > b.height) {
        w = w * b.height / h;
        h = b.height;
    }
    const float width = std::floor(w + 0.5f);
    const float height = std::floor(h + 0.5f);
    return {std::floor((b.width - width) * 0.5f + b.x + 0.5f),
            std::floor((b.height - height) * 0.5f + b.y + 0.5f), width, height};
}

void AM_View_CompositeView::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    // A listener may send anything: the grey is a share of white.
    const float grey = std::isfinite(backgroundGrey) ? std::clamp(backgroundGrey, 0.0f, 1.0f) : 0.0f;
    context->setPaintColour(grey, grey, grey, 1);
    context->fillRect(&b);
    const AM_Rect fitted = fittedRect();
    // Rounding can bring a very thin graphic to zero: 1000 x 1 in a view 100 wide gets a height of
    // 0.1, which rounds to 0, and only the background is painted.
    if (currentGraphic == nullptr || fitted.width <= 0 || fitted.height <= 0) return;
    currentGraphic->drawPlain(*context, fitted, value);
}
