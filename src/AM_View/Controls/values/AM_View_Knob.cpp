/*
 * Turns drags, clicks by angle, wheel steps and double clicks into edits of the parameter on port
 * 0, and draws its value as a position on a 300 degree sweep. User edits go through setUserValue,
 * which raises ownEdit so that setParameterValue lets them through while a drag blocks the
 * engine's updates. mouseDown sets the start point, start value and fine mode that mouseDrag works
 * from, so it must come first; the wheel calls both itself. A list on port 1 decides whether the
 * knob is active: on the entry "none" it shows its default and a click opens the list.
 */
#include "AM_View/Controls/values/AM_View_Knob.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/Controls/values/links/AM_View_ControlLink.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

using AM_ViewSetupWords::is;
using AM_ViewSetupWords::numberOf;

using AM_ViewInput::kControl;
using AM_ViewInput::kParamFlagNoHoverValue;
using AM_ViewInput::kSecondary;
using AM_ViewInput::kShift;

namespace {

constexpr int32_t kContinuousTypes[] = {1, 2};
// The band that shows a typed value: its text size, its colours and the caret's width.
constexpr float kTypedFontSize = 10;
constexpr uint32_t kTypedBandColour = 0x202020E0u;
constexpr uint32_t kTypedTextColour = 0xFFFFFFFFu;
constexpr float kTypedCaretWidth = 1;
constexpr int32_t kListTypes[] = {0};
const AM_ViewControl_PortDescription kKnobPorts[] = {{0, "Knob Value", 2, kContinuousTypes},
                                                     {1, "Menu", 1, kListTypes}};
const AM_Name32 kKnobGraphicNames[] = {"KnobBackground", "KnobForeGround", "KnobForePointer"};
// Used as indexes for getGraphic, so the order must match kKnobGraphicNames.
enum KnobGraphic : int32_t { kKnobBackground, kKnobForeGround, kKnobPointer };

// Shared by the entries of the list on port 1 and the items of the edit menu; performMenuCommand
// tells them apart by the menu's context.
constexpr int32_t kKnobEntryTag = 5;
constexpr std::size_t kRingPoints = 200;
// The sweep runs from 150 degrees left of the top to 150 degrees right of it, which leaves a gap
// of 60 degrees at the bottom.
constexpr float kSweepDegrees = 300;

// Rounds the magnitude and puts the sign back, so both directions behave alike: -0.126 becomes
// 12.6, then 13, then -0.13.
float roundToHundredths(float e) {
    return std::copysign(std::round(std::fabs(e) * 100.0f) * 0.01f, e);
}

// An exact test: 1.5 is a multiple of 0.5 (ratio 3), 1.7 is not (ratio 3.4), and 0 is a multiple
// of every step. The step must not be zero, which the callers check.
bool isWholeMultiple(float v, float step) {
    const float ratio = v / step;
    return std::floor(ratio) == ratio;
}

// Coarser steps for wider ranges: a range of 100 gives 1, one of 30 gives below50 and one of 10
// gives below25. A range of exactly 25 or 50 belongs to the wider group.
float stepForRange(float r, float below50, float below25) {
    return r < 25 ? below25 : r < 50 ? below50 : 1.0f;
}

// Set by the mouse-down that set a knob's value by its angle: the drag that follows keeps turning by angle.
// One flag for all knobs, as only one knob is under the pressed mouse.
bool& radialDragActive() {
    static bool active = false;
    return active;
}

} // namespace

AM_View_Knob::AM_View_Knob(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_ModClient(host, bounds) {
    setNumberedName("Knob");
    setup({.numPorts = 2, .ports = kKnobPorts, .numGraphics = 3, .graphicNames = kKnobGraphicNames});
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_Knob::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Knob(host, *bounds);
}

void AM_View_Knob::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    AM_View_ModClient::receiveMessage(sender, message, argument, data);
    AM_View_LinkOffer::answer(*this, message, data);
}

// An empty range counts as 1, because positions, ring angles and travel are divided by it or
// scaled with it.
float AM_View_Knob::range() const {
    return maxValue == minValue ? 1.0f : maxValue - minValue;
}

void AM_View_Knob::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == 0 && info != nullptr) {
        minValue = info->minValue;
        maxValue = info->maxValue;
        defaultValue = info->defaultValue;
        const float r = maxValue - minValue;
        // mouseDrag moves the value by half of this per pixel. A range of 100 gives 1, so 200
        // pixels cover it; a range of 1 gives 0.04, so 50 pixels do. The large ranges are tested
        // first, then the small ones upwards, and 75 to 130 is what remains.
        dragStep = r > 4000   ? 40
                   : r > 1000 ? 10
                   : r > 190  ? 4
                   : r > 130  ? 2
                   : r < 8    ? 0.04f
                   : r < 16   ? 0.2f
                   : r < 75   ? 0.4f
                              : 1;
    }
    if (port == 1 && info != nullptr) {
        menuMin = info->minValue;
        menuMax = info->maxValue;
        menuDefault = info->defaultValue;
        // Entry 0 belongs to menuMin, so an index is a list value minus menuMin here and in the
        // menu commands.
        menuEntries = AM_View_ValueTexts::build(getControlHost(), *info);
    }
    AM_ViewControl::connectParameterPort(port, info);
}

// Gives the engine's value as the knob displays it. Without a value, or with one that is not
// finite, known is false and the shown value comes back, so callers keep what they have.
// applyCurve with 1 as its second argument leads from parameter to display, with 0 back again.
float AM_View_Knob::readEngineValue(bool& known) {
    const float* current = getValuePointer(0);
    known = current != nullptr && std::isfinite(*current);
    return known ? applyCurve(0, 1, *current) : value;
}

// With menuMin 1 a menuValue of 3 picks index 2. Values below the minimum pick the first entry,
// and values past the last one give an empty text, not null.
const char* AM_View_Knob::getCurrentEntry() const {
    const auto index = static_cast<std::size_t>(std::max(0.0f, menuValue - menuMin));
    return index < menuEntries.size() ? menuEntries[index].text : "";
}

// Only the first child is looked at, and only when it is a label. Dots stand in for the text while
// the entry is "none".
void AM_View_Knob::showEntryInLabel() {
    auto* label = dynamic_cast<AM_View_Label*>(getFirstChildControl());
    if (label == nullptr || menuEntries.empty()) return;
    label->setText(entryActive ? getCurrentEntry() : "...");
    label->redraw();
}

void AM_View_Knob::setParameterValue(int32_t port, const float* newValue) {
    if (newValue == nullptr) return;
    if (port == 1) {
        menuValue = *newValue;
        AM_ViewControl::setParameterValue(port, newValue);
        // Must follow the assignment of menuValue, from which getCurrentEntry takes its index. An
        // empty text counts as active, as only "none" switches the knob off.
        entryActive = std::strcmp(getCurrentEntry(), "none") != 0;
        showEntryInLabel();
        return;
    }
    if (port != 0) return;
    AM_ViewControl::setParameterValue(port, newValue);
    // During the user's drag only the knob's own edits move it; the engine's value is taken at release.
    if (dragging && !ownEdit) return;
    // The value is read back through the port and not taken from newValue, so it passes the finite
    // check and the curve on its way to the display.
    bool known = false;
    const float current = readEngineValue(known);
    if (known) value = current;
}

// Takes a display value. ownEdit is up only during the call, so that setParameterValue, when
// reached from it in the middle of a drag, accepts the new value. A value that is not finite is
// dropped before it can reach the parameter.
void AM_View_Knob::setUserValue(float display) {
    if (!std::isfinite(display)) return;
    ownEdit = true;
    setValueFromUser(0, &display);
    ownEdit = false;
}

float AM_View_Knob::getPosition() const {
    const float r = range();
    float v = value;
    const float q = quantizeStep;
    // In modulo mode each step of q is one full sweep. With a range of 0 to 12 and q 3, the value
    // 1.5 gives v 6 and position 0.5, and the value 4 gives 1.33, which the wrap below turns into
    // 0.33.
    if (useModulo && q != 0) v = r * value / q;
    float p = (v - minValue) / r;
    float shownRange = r;
    if (q != 0 && !useModulo) {
        if (minValue <= 0) {
            // The sweep is divided among the steps so that the last one reaches the end. For 0 to
            // 4 with q 1, n is 3: the value 2 passes one threshold and stands at 1/3, the value 4
            // passes three and stands at 1. When n is not positive, the plain ratio stays.
            const int32_t n = static_cast<int32_t>(r / q) - 1;
            if (n > 0) {
                int32_t steps = 0;
                while (steps < n && v > minValue + static_cast<float>(steps + 1) * q)
                    ++steps;
                p = static_cast<float>(steps) / static_cast<float>(n);
            }
        } else {
            const auto roundHalf = [](float x) { return std::trunc(x + 0.5f); };
            // For 1 to 9 with q 2, a comes out as 10 and is lowered to 8, b comes out as 2, and
            // shownRange becomes 6. It is used only for the default position of an inactive knob.
            float a = roundHalf((r + maxValue) / q) * q - std::trunc(r);
            if (a > maxValue) a -= q;
            float b = roundHalf((r + minValue) / q) * q - std::trunc(r);
            if (b < minValue) b += q;
            if (a - b > 0) shownRange = a - b;
        }
    }
    if (useModulo && parameterOf(0) != nullptr) {
        // Wraps into the range above 0 up to and including 1, so a full turn shows at the end and
        // not at the start.
        while (p > 1)
            p -= 1;
        while (p <= 0)
            p += 1;
    }
    // The exact ends override stepping and wrapping: the minimum, which the wrap would have put at
    // 1, goes back to 0. When both ends are equal, the later line wins and gives 0.
    if (value == maxValue) p = 1;
    if (value == minValue) p = 0;
    if (!entryActive) p = (defaultValue - minValue) / shownRange;
    return p;
}

void AM_View_Knob::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    const float p = getPosition();
    if (AM_Graphic* background = getGraphic(kKnobBackground))
        background->drawPlain(*context, b, backgroundNeedsValue ? p : 1.0f);
    // Mode 0 leaves the context's blend mode alone. Any set mode is undone after painting, so it
    // does not spill over to what is drawn next.
    const auto withBlend = [context](int32_t mode, auto&& paint) {
        const int32_t previous = context->getBlendMode();
        if (mode > 0) context->setBlendMode(mode);
        paint();
        if (mode > 0) context->setBlendMode(previous);
    };
    if (AM_Graphic* foreground = getGraphic(kKnobForeGround))
        withBlend(foreGroundBlend, [&] { foreground->drawPlain(*context, b, p); });
    if (AM_Graphic* pointer = getGraphic(kKnobPointer)) {
        withBlend(pointerBlend, [&] {
            if (!pointerNeedsRotation) {
                pointer->drawPlain(*context, b, p);
                return;
            }
            // Position 0.5 gives angle 0, straight up; 0 and 1 give -150 and +150 degrees, in
            // radians.
            const float angle = (p - 0.5f) * kSweepDegrees / 360.0f * 2.0f * std::numbers::pi_v<float>;
            const float side = pointerSize * b.width * 0.01f;
            // The size is a percentage of the width, the radius one of half the width. A knob 40
            // wide with size 10 and radius 50 gets a square of 4, its centre 10 away from the
            // knob's centre.
            const float distance = pointerRadius * b.width * 0.005f;
            // The sine moves the square right, and the cosine is subtracted because y grows
            // downwards.
            const AM_Rect square{b.x + b.width / 2 + std::sin(angle) * distance - side / 2,
                                 b.y + b.height / 2 - std::cos(angle) * distance - side / 2, side, side};
            pointer->drawPlain(*context, square, 1.0f);
        });
    }
    paintMatrixSpot(context);
    // Painted last, so that neither the pictures nor the matrix spot cover what is being typed.
    if (const char* typed = typedText()) drawTypedText(context, typed);
}

void AM_View_Knob::drawTypedText(AM_Context* context, const char* typed) {
    // A dark band across the knob's middle holds the text and a caret after it, so that what is typed
    // stays readable over any knob picture; a long text shows its end, where the caret is.
    const AM_Rect& b = getBounds();
    const float previousSize = context->getFontSize();
    context->setFontSize(kTypedFontSize);
    const float height = std::round(kTypedFontSize * 1.5f);
    const AM_Rect band{b.x, std::round(b.y + (b.height - height) / 2), b.width, height};
    // The context measures text in device pixels.
    const float scale = context->getScale() > 0 ? context->getScale() : 1;
    const auto widthOf = [context, scale](const char* text) { return context->getTextWidth(text) / scale; };
    // Keeps space for the caret and the frame. In a band too narrow for any character the loop
    // below stops at the terminator and an empty text is drawn.
    const float room = band.width - 2 * kTypedCaretWidth - 2;
    while (*typed != '\0' && widthOf(typed) > room)
        ++typed;
    context->setPaintColourRGBA(kTypedBandColour);
    context->fillRect(&band);
    context->setPaintColourRGBA(kTypedTextColour);
    context->frameRect(&band, 1);
    const float width = widthOf(typed);
    const AM_Rect text{std::round(band.x + (band.width - width - 2 * kTypedCaretWidth) / 2), band.y,
                       width + 1, band.height};
    context->drawText(typed, &text, static_cast<int32_t>(TextAlignment::left), true);
    const AM_Rect caret{text.x + width + kTypedCaretWidth, band.y + 3, kTypedCaretWidth, band.height - 6};
    context->fillRect(&caret);
    // The context is shared with whatever is drawn after the knob, so its font size is put back.
    context->setFontSize(previousSize);
}

void AM_View_Knob::drawModulationRing(AM_Context* context, float depth, bool, AM_Colour* colour,
                                      AM_Colour* inner) {
    const AM_Rect& b = getBounds();
    const float r = range();
    // The depth is a percentage, and around a symmetric range it counts half. From the middle,
    // depth 50 reaches 0.75 on a range of -1 to 1, but the end of the sweep on a range of 0 to 1.
    const float scale = maxValue == -minValue ? 0.5f : 1.0f;
    const float t0 = (value - minValue) / r;
    const float radius = matrixRingRadius * b.width * 0.005f;
    const float width = matrixRingWidth * b.width * 0.01f;
    const float t1 = std::clamp(t0 + depth * 0.01f * scale, 0.0f, 1.0f);
    const float delta = t1 - t0;
    // Besides having nothing to draw, a delta that is not finite could not be converted to a point
    // count below.
    if (delta == 0 || !std::isfinite(delta)) return;
    // The ring's points live in a fixed buffer; very large knobs draw it with fewer points.
    const auto count = std::min(static_cast<std::size_t>(std::fabs(delta) * radius * 3), kRingPoints);
    // A line needs two points, and a single one would make the division by count - 1 below a
    // division by zero.
    if (count < 2) return;
    std::array<AM_Point, kRingPoints> points;
    const float cx = b.x + b.width / 2;
    const float cy = b.y + b.height / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const float t = t0 + static_cast<float>(i) * delta / static_cast<float>(count - 1);
        const float a = (t - 0.5f) * 2.0f * std::numbers::pi_v<float> * kSweepDegrees / 360.0f;
        points[i] = {cx + std::sin(a) * radius, cy - std::cos(a) * radius};
    }
    const auto n = static_cast<int32_t>(count);
    if (colour != nullptr) context->setPaintColour(colour);
    context->strokePolyline(points.data(), n, width, false);
    if (inner != nullptr) context->setPaintColour(inner);
    // The same line again at half the width on top of the first, so the outer colour remains
    // visible as a rim on both sides.
    context->strokePolyline(points.data(), n, width / 2, false);
}

double AM_View_Knob::angleAt(AM_Point point) const {
    const AM_Rect& b = getBounds();
    const int32_t dx = static_cast<int32_t>(point.x) - static_cast<int32_t>(b.x + b.width / 2);
    const int32_t dy = static_cast<int32_t>(point.y) - static_cast<int32_t>(b.y + b.height / 2);
    // With dx as the first argument the angle starts from straight down, and the 30 degrees turn
    // it so that 0 is the sweep's lower left start. Left of the centre gives 60, above it 150,
    // right of it 240 and below it 330. The exact centre also gives 330, which lies in the gap.
    double angle =
        -30.0 - std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 180.0 / std::numbers::pi;
    if (angle < 0) angle += 360;
    if (angle > 360) angle -= 360;
    return angle;
}

float AM_View_Knob::angleToValue(AM_Point point) {
    float angle = static_cast<float>(angleAt(point));
    // Near the gap's edges the value sticks to the nearer end: above 350 to the minimum, between
    // 300 and 310 to the maximum. In the middle of the gap the current value stays, so crossing
    // the bottom does not make it flicker between the ends.
    if (angle > 350) {
        angle = 0;
    } else if (angle > 300 && angle < 310) {
        angle = 300;
    } else if (angle > 300) {
        return value;
    }
    const float r = range();
    const float step = stepForRange(r, 0.5f, 0.25f);
    // For a range of 0 to 100, 150 degrees give 50, and 100 degrees give 33.3, cut to 33. The cut
    // goes towards zero, also for negative values.
    return std::trunc((r * angle / kSweepDegrees + minValue) / step) * step;
}

// Shows the list with the learn and assign items below it, or those alone when there is no list.
// False comes back even when the menu is shown; mouseDown passes it on, so no drag begins behind
// the menu.
bool AM_View_Knob::openEntryMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    const ParamInfo* list = parameterOf(1);
    if (list != nullptr && !menuEntries.empty()) {
        const auto first = static_cast<int32_t>(list->minValue);
        const auto last = static_cast<int32_t>(list->maxValue);
        // Bounded by the number of texts as well, since the parameter's range may be longer than
        // the list that was built.
        for (int32_t i = first; i <= last && static_cast<std::size_t>(i - first) < menuEntries.size(); ++i) {
            AM_ControlMenuEntry item;
            item.title = menuEntries[static_cast<std::size_t>(i - first)].text;
            // Stores the distance from the first value, to which performMenuCommand adds menuMin:
            // with a list from 1, the value 3 travels as 2.
            item.command = ((i - first) << 16) | kKnobEntryTag;
            item.flags = i == static_cast<int32_t>(menuValue) ? kMenuItemCheckable | kMenuItemChecked
                                                              : kMenuItemCheckable;
            menu.push_back(item);
        }
        menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
    }
    buildMidiLearnMenu(menu);
    buildAssignMenu(menu);
    services->showControlMenu(this, point, menu);
    return false;
}

bool AM_View_Knob::openParameterMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    buildMidiLearnMenu(menu);
    buildAssignMenu(menu);
    showModulationMenu(menu, parameterOf(0));
    services->showControlMenu(this, point, menu);
    return false;
}

// Tells the other controls which modulation source the knob's module uses. Only modules whose
// short name begins with "MM" and that have a "Source" parameter do this, and a source number of 0
// or less sends nothing.
void AM_View_Knob::announceModulationSource() {
    const ParamInfo* own = parameterOf(0);
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    if (own == nullptr || link == nullptr) return;
    const ModuleInfo* module = link->getModuleInfo(own->moduleIndex);
    if (module == nullptr || std::strncmp(module->shortName, "MM", 2) != 0) return;
    const ParamInfo* source = link->findParameter(module->shortName, "Source");
    if (source == nullptr) return;
    const auto number = static_cast<int32_t>(link->getParameterValue(source->ParamID, false));
    if (number > 0) host->broadcast(kGuiControlBit, kMessageModulationSlot, number, nullptr);
}

bool AM_View_Knob::mouseDown(AM_Point point, uint32_t modifiers) {
    // The modulation part gets the press first. Its depth drag measures from lastMousePoint, which
    // is why that is set even on this early return.
    if (MC_mouseDown(point, modifiers)) {
        lastMousePoint = point;
        return true;
    }
    mouseDownPoint = lastMousePoint = point;
    // The flag is shared by all knobs, so one left over from an earlier press would make this drag
    // turn by angle.
    radialDragActive() = false;
    ParamInfo* own = parameterOf(0);
    const bool hasMenu = parameterOf(1) != nullptr;
    if (!hasMenu && (modifiers & kSecondary) != 0) return own != nullptr && openParameterMenu(point);
    // An inactive knob has no value to turn, so there even a plain click leads to the list.
    if (!entryActive || (modifiers & kSecondary) != 0) return openEntryMenu(point);
    if (touchSelect && hasMenu && getControlHost() != nullptr)
        getControlHost()->selectPage(getCurrentEntry());
    announceModulationSource();
    if (own == nullptr) return false;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Must come before the first change below, so that the old value can be restored. For a wheel
    // step mouseWheel has already done it.
    if (services != nullptr && !wheelStep) services->beginParameterUndo(this, "Change Parameter", own);
    // Sets the default and returns false, so that the following mouse movement does not drag it
    // away.
    if ((modifiers & kControl) != 0) {
        setUserValue(applyCurve(0, 1, defaultValue));
        return false;
    }
    bool shiftClick = (modifiers & kShift) != 0;
    const AM_Rect& b = getBounds();
    const double dx = std::trunc(point.x) - std::trunc(b.x + b.width / 2);
    const double dy = std::trunc(point.y) - std::trunc(b.y + b.height / 2);
    // Only clicks outside the circle that fits the width count as clicks by angle. At a width of
    // 40 the limit is 400, so an offset of 15 by 15 (450) is outside. In the bottom gap, where no
    // value belongs to the angle, the click starts a fine drag instead.
    if (radialExtent != 0 && dx * dx + dy * dy > std::trunc(b.width / 2 * b.width / 2)) {
        const double angle = angleAt(point);
        if (angle >= 310 && angle <= 350) {
            shiftClick = true;
        } else {
            value = angleToValue(point);
            setUserValue(value);
            radialDragActive() = true;
        }
    }
    fineMode = shiftClick || customScale == 0.01f;
    // Taken after a possible jump to the clicked angle, so a drag in fine mode or by distance
    // starts from the value now shown.
    dragStartValue = value;
    const float parameterValue = applyCurve(0, 0, value);
    sendValue(0, &parameterValue);
    // Set last, since from here on setParameterValue ignores the engine's values until mouseUp.
    dragging = true;
    return true;
}

void AM_View_Knob::mouseDrag(int32_t, float, float, AM_Point point) {
    if (isDepthDragActive()) {
        // The depth moves by the distance since the last event, while the value below is worked
        // out from the press point each time and so gathers no rounding errors.
        MC_adjustMatrixParameter(lastMousePoint.y - point.y);
        lastMousePoint = point;
        return;
    }
    if (parameterOf(0) == nullptr) return;
    // Modulo only changes how the value is shown, so dragging stays continuous in that mode.
    const float q = useModulo ? 0.0f : quantizeStep;
    const float dy = mouseDownPoint.y - point.y;
    lastMousePoint = point;
    const float r = range();
    if (radialDragActive() && !fineMode) {
        float target = angleToValue(point);
        // Moves by whole steps and keeps the value's offset from the grid: with q 5, going from 12
        // to a target of 23 crosses two steps and gives 22.
        if (q != 0)
            target = value + static_cast<float>(static_cast<int32_t>(std::floor(target / q)) -
                                                static_cast<int32_t>(std::floor(value / q))) *
                                 q;
        if (target != value) setUserValue(target);
        return;
    }
    float e = 0;
    if (fineMode) {
        // One pixel is a whole unit for ranges above 1000, whose dragStep is at least 10, and a
        // hundredth for all others.
        e = dragStep > 9 ? dragStartValue + dy : dragStartValue + dy * 0.01f;
    } else {
        if (customScale != 0) {
            const float s = r < 11 ? 0.1f : r < 25 ? 0.2f : r < 50 ? 0.5f : 1.0f;
            // The movement is cut to multiples of s: with a range of 100 and a scale of 0.25, 10
            // pixels make 2.5, cut to 2.
            e = dragStartValue + std::trunc(customScale * dy / s) * s;
        } else if (mouseTravelInPercentageOfUISize != 0) {
            const AM_ViewControl* root =
                getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
            const float height = root != nullptr ? root->getBounds().height : 0.0f;
            // The full range takes this share of the root control's height: 50 percent of 600 is
            // 300 pixels, so 30 pixels move a tenth of the range. Without a root the travel is 0
            // and the value stays.
            const float travel = static_cast<float>(mouseTravelInPercentageOfUISize) / 100.0f * height;
            e = travel > 0 ? dragStartValue + dy / travel * r : value;
        } else {
            e = dragStartValue + dy * 0.5f * dragStep;
        }
        // On a multiple of the snap value the knob ignores three drag events and so seems to catch
        // there. The press point does not move meanwhile, so the distance is made up once the hold
        // is used up. Fine drags are not held.
        if (customSnap != 0 && isWholeMultiple(value, customSnap) && snapHoldCount > 0) {
            --snapHoldCount;
            return;
        }
    }
    bool limited = false;
    // Steps of 6 and more are not clamped here, as the range's end may not lie on their grid; they
    // are brought back by whole steps below.
    if (q < 6 || fineMode) {
        const float inRange = std::clamp(e, minValue, maxValue);
        limited = inRange != e;
        e = inRange;
    }
    if (e != value) {
        e = roundToHundredths(e);
        if (q != 0 && !fineMode) {
            if (limited) {
                // At a limit the end itself is taken, even when it is not a whole number of steps
                // away.
                value = e;
            } else {
                // Walks from the current value in whole steps towards e. With q 5, going from 0 to
                // 12 stops at 10, and going from 10 down to 4 stops at 5.
                while (value - q >= e)
                    value -= q;
                while (e >= value + q)
                    value += q;
            }
            // With a range of 0 to 20 and q 7, an overshoot to 21 goes back to 14 and not to 20,
            // so the value keeps to its grid.
            if (q >= 6) {
                while (value < minValue)
                    value += q;
                while (value > maxValue)
                    value -= q;
            }
            e = value;
        }
        setUserValue(e);
    }
    if (customSnap != 0 && isWholeMultiple(value, customSnap)) snapHoldCount = 3;
}

void AM_View_Knob::mouseUp(AM_Point) {
    endDepthDrag();
    // Must be cleared even when the engine has no value to give, or setParameterValue would go on
    // refusing updates.
    dragging = false;
    // The gesture is over: the knob shows the engine's value again, which host automation may have moved.
    bool known = false;
    const float current = readEngineValue(known);
    if (known && current != value) {
        value = current;
        redraw();
    }
}

void AM_View_Knob::mouseWheel(int32_t kind, float delta) {
    const auto modifiers = static_cast<uint32_t>(kind);
    if (MC_mouseWheel(delta, modifiers)) return;
    // An inactive knob ignores the wheel, where a click would open its list.
    if (!entryActive) return;
    ParamInfo* own = parameterOf(0);
    if (own == nullptr) return;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The first wheel event begins the undo step and holds it, so the events that follow while it
    // is held belong to the same step.
    if (services != nullptr && !services->isUndoHeld()) {
        services->beginParameterUndo(this, "Change Parameter", own);
        services->setUndoHeld(true);
    }
    if (dragging) {
        // Shifting the press point downwards has the effect of the mouse moving up, so the wheel
        // adds to a drag in progress without breaking its reckoning from the start.
        mouseDownPoint.y += delta * 0.2f;
        mouseDrag(0, 0, 0, lastMousePoint);
        return;
    }
    if ((modifiers & kShift) != 0) {
        // Only the direction of the wheel counts, not its amount, so each event is exactly one
        // hundredth.
        const float e = std::clamp(value + (delta > 0 ? 0.01f : -0.01f), minValue, maxValue);
        if (e != value) setUserValue(e);
        return;
    }
    if (quantizeStep != 0 && !useModulo) {
        const float e = value + (delta > 0 ? quantizeStep : -quantizeStep);
        // A step that would leave the range is dropped, not clamped: from 0 to 10 with step 3 the
        // knob stays at 9.
        if (e >= minValue && e <= maxValue) setUserValue(e);
        return;
    }
    const float savedScale = customScale;
    // The custom scale must be out of the way before mouseDown, which would take 0.01 for fine
    // mode, and before mouseDrag, which would use it as its speed.
    customScale = 0;
    const AM_Rect& b = getBounds();
    const AM_Point centre{std::trunc(b.x + b.width / 2), std::trunc(b.y + b.height / 2)};
    wheelStep = true;
    // Plays a short upward drag from the centre, where no click by angle can occur. Without a set
    // mouse travel, 2 * delta pixels move the value by delta * dragStep, so one unit for a delta
    // of 1 on a range of 100.
    if (mouseDown(centre, 0)) mouseDrag(0, 0, 0, {centre.x, centre.y - 2 * delta});
    wheelStep = false;
    // No mouseUp follows this played press, so the drag is ended here; otherwise the engine's
    // values would be ignored from now on.
    dragging = false;
    customScale = savedScale;
}

void AM_View_Knob::doubleClick(AM_Point point, uint32_t) {
    if (MC_resetMatrixParameter(point)) return;
    ParamInfo* own = parameterOf(0);
    if (own == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", own);
    float d = defaultValue;
    const float q = quantizeStep;
    // Finds the repeat of the default nearest to the value, so that the reset does not run back
    // through whole turns. With q 12, default 0 and value 25, d goes up to 24. The last two loops
    // bring it back into the range.
    if (useModulo && q > 0) {
        while (d >= value + q / 2)
            d -= q;
        while (value - q / 2 >= d)
            d += q;
        while (d < minValue)
            d += q;
        while (d > maxValue)
            d -= q;
    }
    setUserValue(applyCurve(0, 1, d));
}

bool AM_View_Knob::hoverEnter(AM_Point, AM_Point) {
    const ParamInfo* own = parameterOf(0);
    if (own != nullptr && (own->flags & kParamFlagNoHoverValue) != 0) return false;
    // The information is given in the parameter's own terms, so the curve is undone first.
    const float shown = applyCurve(0, 0, value);
    showValueInfo(0, &shown);
    return true;
}

bool AM_View_Knob::performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    // Comes before the test for list entries: both kinds carry the same tag, and an edit item
    // would otherwise be taken as a choice from the list.
    if (b == kEditMenuTag && performKnobEditCommand(*entry)) return true;
    if ((entry->value & 0xFFFF) == kKnobEntryTag && parameterOf(1) != nullptr) {
        const float chosen = menuMin + static_cast<float>((entry->value >> 16) & 0xFFFF);
        // A choice beyond the parameter's current maximum changes nothing, but still counts as
        // handled.
        if (chosen <= menuMax) setValueFromUser(1, &chosen);
        return true;
    }
    return AM_View_ModClient::performMenuCommand(a, b, c, entry);
}

void AM_View_Knob::buildEditMenu(AM_Point point, bool open) {
    AM_View_EditMenuScope menu(*this, point, open);
    AM_ViewControlHost* host = menu.host();
    if (host == nullptr) return;
    // The order is tied to performKnobEditCommand, which handles each item by its place counted
    // from 1.
    static constexpr const char* kItems[] = {
        "touchSelect",     "Value To CustomScale",   "Value To CustomSnap", "Value To Quantise",
        "Value To Modulo", "Value To PointerRadius", "Value To PointerSize"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kItems)); ++i) {
        const uint32_t flags = i == 0 ? kMenuCheckable | (touchSelect ? kMenuChecked : 0u) : 0u;
        host->addMenuItem(0, ((i + 1) << 16) | kKnobEntryTag, kItems[i], this, flags, nullptr);
    }
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    menu.addValueToStringMenu(0);
}

// The "Value To" items take the number the knob shows at the moment as the setting, so one turns
// the knob to the wanted number first and then chooses the item.
bool AM_View_Knob::performKnobEditCommand(const AM_MenuEntry& entry) {
    if (AM_View_EditMenuScope::chooseValueToString(*this, 0, entry)) return true;
    if ((entry.value & 0xFFFF) != kKnobEntryTag) return false;
    switch ((entry.value >> 16) & 0xFFFF) {
    case 1:
        touchSelect = !touchSelect;
        return true;
    case 2:
        customScale = value;
        return true;
    case 3:
        customSnap = value;
        return true;
    case 4:
    // Both items store the same step and differ only in the mode, so choosing one ends the other.
    case 5:
        quantizeStep = value;
        useModulo = ((entry.value >> 16) & 0xFFFF) == 5;
        return true;
    case 6:
        pointerRadius = value;
        redraw();
        return true;
    case 7:
        pointerSize = value;
        redraw();
        return true;
    default:
        return false;
    }
}

bool AM_View_Knob::acceptsValueTyping() {
    return entryActive && AM_View_ModClient::acceptsValueTyping();
}

AM_ViewControl* AM_View_Knob::resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                         AM_ViewControl* later) {
    AM_ViewControl* found = AM_View_ModClient::resolveHit(point, logRelative, candidate, later);
    if (isEditMode() || !isVisible(true) || radialExtent == 0) return found;
    const AM_Rect& b = getBounds();
    // Whole pixels, squared in doubles: a skin's knob may lie far beyond where integer squares overflow.
    const double dx = std::trunc(point.x) - std::trunc(b.x + b.width / 2);
    const double dy = std::trunc(point.y) - std::trunc(b.y + b.height / 2);
    // The hit area is a circle that replaces the knob's rectangle. At a width of 40 an extent of
    // 0.5 gives a radius of 30, reaching past the bounds, and -0.5 gives one of 10.
    const double radius = (1 + radialExtent) * b.width / 2;
    if (dx * dx + dy * dy < std::trunc(radius * radius)) return this;
    // Outside the circle the knob gives up a hit on its own rectangle, but a different control
    // that the base found keeps its hit.
    return found == this ? nullptr : found;
}

// A label added after the list was connected gets its text here, as showEntryInLabel runs only
// when a new list value arrives. Without a list the label keeps its own text.
void AM_View_Knob::addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) {
    AM_View_ModClient::addChildControl(child, layerMask, offsetToParent);
    auto* label = dynamic_cast<AM_View_Label*>(child);
    if (label == nullptr || menuEntries.empty()) return;
    label->setTextFromOwner(true);
    label->setText(entryActive ? getCurrentEntry() : "...");
}

int32_t AM_View_Knob::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_View_ModClient::getPropertyList(list);
    // The array must have room for the base's entries and twelve more. The entries hold the
    // addresses of this knob's fields, so the list must not be used after the knob is gone.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer, "foreGroundBlend", kBlendModeNames, &foreGroundBlend, 0, 12, 0, 1, 0};
    own[1] = {PropertyType::integer, "pointerBlend", kBlendModeNames, &pointerBlend, 0, 12, 0, 0.01f, 0};
    own[2] = {PropertyType::boolean, "pointerNeedsRotation", nullptr, &pointerNeedsRotation, 0, 1, 1, 1, 0};
    // The default is the flag a new knob starts with, so that a knob with the flag on writes it and reads
    // back with it on (a default of on would drop the line and read back off).
    own[3] = {PropertyType::boolean, "backgroundNeedsValue", nullptr, &backgroundNeedsValue, 0, 1, 0, 1, 0};
    own[4] = {PropertyType::floatValue, "customScale", nullptr, &customScale, 0, 10, 0, 0.01f, 0};
    own[5] = {PropertyType::floatValue, "customSnap", nullptr, &customSnap, 0, 10, 0, 0.01f, 0};
    own[6] = {PropertyType::floatValue, "radialExtent", nullptr, &radialExtent, -0.5f, 3, 0, 0.01f, 0};
    own[7] = {PropertyType::floatValue, "quantize step", nullptr, &quantizeStep, 0, 20, 0, 0.1f, 0};
    own[8] = {PropertyType::boolean, "use modulo", nullptr, &useModulo, 0, 1, 0, 1, 0};
    own[9] = {PropertyType::integer,
              "normedMouseTravel",
              nullptr,
              &mouseTravelInPercentageOfUISize,
              0,
              100,
              0,
              1,
              0};
    own[10] = {PropertyType::floatValue, "MatrixRingRadius", nullptr, &matrixRingRadius, 1, 99, 95, 1, 0};
    own[11] = {PropertyType::floatValue, "MatrixRingWidth", nullptr, &matrixRingWidth, 1, 99, 4, 0.2f, 0};
    // Must equal the number of entries filled above, since a derived class appends its own at this
    // place.
    return count + 12;
}

void AM_View_Knob::outputProperties(std::FILE* file) {
    AM_View_ModClient::outputProperties(file);
    if (file == nullptr) return;
    const char* name = getName();
    // A line is written only when the setting differs from the number or state tested here, so
    // these tests must agree with what a new knob starts with; otherwise a setting would be lost
    // on reading back.
    if (!touchSelect)
        std::fprintf(file, "\nPROPERTY control='%s' name='touchSelect' id='0' value='NO'", name);
    if (pointerSize != 10)
        std::fprintf(file, "\nPROPERTY control='%s' name='pointerSize' id='0' value='%.2f'", name,
                     static_cast<double>(pointerSize));
    if (pointerRadius != 50)
        std::fprintf(file, "\nPROPERTY control='%s' name='pointerRadius' id='0' value='%.2f'", name,
                     static_cast<double>(pointerRadius));
    if (mouseTravelInPercentageOfUISize != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='mouseTravelInPercentageOfUISize' id='0' value='%d'",
                     name, mouseTravelInPercentageOfUISize);
}

void AM_View_Knob::setProperty(const char* name, int32_t id, const char* text) {
    AM_View_ModClient::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    if (is(name, "touchSelect")) {
        // Only "NO" has an effect, matching the one line outputProperties writes; any other text
        // leaves the setting as it is.
        if (is(text, "NO")) touchSelect = false;
    } else if (is(name, "pointerSize")) {
        pointerSize = numberOf(text);
    } else if (is(name, "pointerRadius")) {
        pointerRadius = numberOf(text);
    } else if (is(name, "mouseTravelInPercentageOfUISize")) {
        // Limited before the conversion, because a float outside the integer's range has no
        // defined result. A text of 250 becomes 100.
        mouseTravelInPercentageOfUISize = static_cast<int32_t>(std::clamp(numberOf(text), 0.0f, 100.0f));
    } else if (is(name, "quantize")) {
        quantizeStep = numberOf(text);
        useModulo = false;
        AM_STD::debugPrintf("%s quantise->quantise_mod %f\n", getName(), static_cast<double>(quantizeStep));
    } else if (is(name, "modulo")) {
        quantizeStep = numberOf(text);
        // A step of 0 switches modulo off again, which also leaves the knob without steps.
        useModulo = quantizeStep != 0;
        AM_STD::debugPrintf("%s modulo->quantise_mod %f\n", getName(), static_cast<double>(quantizeStep));
    }
}
