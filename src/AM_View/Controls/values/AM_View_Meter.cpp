/*
 * Copies engine read-outs into the meter on each due timer tick and paints from those copies. The
 * timer fills value for the plain read-out, and levels and fullScale for the record ports, then
 * asks for a redraw when the change would show. Both record ports share the one levels array and
 * the one pollDelay countdown. The running-light window (runningStep, runningRange) decides in the
 * timer, in draw and in getLightStrength whether the meter is lit. The direction and the switches
 * come in through setProperty or the edit menu and go out again through outputProperties.
 */
#include "AM_View/Controls/values/AM_View_Meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

using AM_ViewSetupWords::is;
using AM_ViewSetupWords::numberOf;

namespace {

constexpr int32_t kDisplayTypes[] = {3};
constexpr int32_t kRecordTypes[] = {0x104};
// The entries stand in the order of kPortValue, kPortMulti and kPortSurround, the numbers the
// methods below pass to getPortRecord.
const AM_ViewControl_PortDescription kMeterPorts[] = {{0, "Meter Value", 1, kDisplayTypes},
                                                      {1, "MultiMeter", 1, kRecordTypes},
                                                      {2, "SurroundVU", 1, kRecordTypes}};
const AM_Name32 kMeterColourNames[] = {"Background", "Border", "Value",  "Value2", "Value3",
                                       "Value4",     "Value5", "Value6", "Value7", "Value8"};
const AM_Name32 kMeterGraphicNames[] = {"MeterBackground", "MeterValue", "MeterHandle"};
// These numbers index the two name arrays above, so the order has to match. Draw reaches the
// channel colours as kMeterValueColour + i: channel 0 uses index 2 ("Value") and channel 7 uses
// index 9 ("Value8").
enum MeterColour : int32_t { kMeterBackgroundColour, kMeterBorderColour, kMeterValueColour };
enum MeterGraphic : int32_t { kMeterBackground, kMeterValue, kMeterHandle };
constexpr int32_t kPortValue = 0;
constexpr int32_t kPortMulti = 1;
constexpr int32_t kPortSurround = 2;
constexpr uint8_t kNoChannel = 255;
// With one record port polling, a count of 4 goes to 3, 2, 1 and 0 on the next four ticks, which
// skip the comparison; the fifth reaches -1 and reads the record again.
constexpr int32_t kUnchangedDelay = 4;
// A single one of these bits in a parameter's flags is enough for refreshModule to pass it over.
constexpr uint32_t kNotRefreshed = 0x10000500u;

// Sets the paint colour with only its alpha scaled, which is how a dimmed running light fades. Red
// sits in the top byte and alpha in the lowest: 0xFF8000FF at scale 0.5 gives about 1, 0.5, 0 and
// an alpha of 0.5.
void setAlphaScaled(AM_Context* context, const AM_Colour& colour, float scale) {
    const uint32_t rgba = colour.getRGBA32();
    const auto component = [rgba](int32_t shift) {
        return static_cast<float>((rgba >> shift) & 0xFFu) / 255.0f;
    };
    context->setPaintColour(component(24), component(16), component(8), component(0) * scale);
}

} // namespace

AM_View_Meter::AM_View_Meter(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    setNumberedName("Meter");
    // The counts have to follow the lengths of the arrays above: a port, colour or graphic name
    // added there needs its number raised here.
    setup({.numPorts = 3,
           .ports = kMeterPorts,
           .numColours = 10,
           .colourNames = kMeterColourNames,
           .numGraphics = 3,
           .graphicNames = kMeterGraphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_Meter::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Meter(host, *bounds);
}

// Takes the range over from the parameter, since the bar, the handle and the clamping in draw
// depend on it. A null info leaves the last range standing, but the base is called in either case.
void AM_View_Meter::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == kPortValue && info != nullptr) {
        minValue = info->minValue;
        maxValue = info->maxValue;
        defaultValue = info->defaultValue;
    }
    AM_ViewControl::connectParameterPort(port, info);
}

void AM_View_Meter::setParameterValue(int32_t port, const float* newValue) {
    // A NaN would pass through std::clamp unchanged and end up in the drawing positions, so a
    // value that is not finite is dropped here. The record ports store nothing at this point;
    // their data comes through pollRecord.
    if (newValue != nullptr && port == kPortValue && std::isfinite(*newValue)) value = *newValue;
    AM_ViewControl::setParameterValue(port, newValue);
}

// Returns the engine's own memory, not a copy, or null when the port has no parameter, the
// interface is absent or the record is too small. The parameter's maxValue is taken as the
// record's size in bytes, so one below sizeof(AM_MultiMeterRecord) is refused before its fields
// are read.
const AM_MultiMeterRecord* AM_View_Meter::readRecord(int32_t port) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    AM_View_Interface* link = bridge();
    if (record == nullptr || record->parameter == nullptr || link == nullptr ||
        record->parameter->maxValue < static_cast<float>(sizeof(AM_MultiMeterRecord)))
        return nullptr;
    return static_cast<const AM_MultiMeterRecord*>(link->getParameterRecord(record->parameter->ParamID));
}

// One countdown step of a level port; false when the tick ends here (no record).
bool AM_View_Meter::pollRecord(int32_t port, bool withFullScale) {
    if (--pollDelay >= 0) return true;
    const AM_MultiMeterRecord* record = readRecord(port);
    // A null record on the multi port ends the whole tick, so the plain value is not read either.
    // For the surround port the tick goes on.
    if (record == nullptr) {
        if (withFullScale) AM_STD::debugPrint("AM_MultiMeterRecord* mr = (AM_MultiMeterRecord*) is NULL");
        return !withFullScale;
    }
    if (withFullScale && record->fullScale != fullScale) {
        fullScale = record->fullScale;
        pollDelay = 0;
        redraw();
    }
    // Only the eight level bytes are compared. Changed levels set the countdown to 0, so a moving
    // signal is read again on the next tick, while a still one waits.
    if (std::memcmp(record->levels, levels.data(), levels.size()) == 0) {
        pollDelay = kUnchangedDelay;
    } else {
        std::memcpy(levels.data(), record->levels, levels.size());
        pollDelay = 0;
        redraw();
    }
    return true;
}

bool AM_View_Meter::insideWindow(float v) const {
    return v >= runningStep && v < runningStep + runningRange;
}

// Sends the current values of the module's other parameters through extern_setParameter again. It
// relies on a module's parameters having consecutive numbers: from parameter 44 of a module
// holding 40 to 47 it walks back to 40, then forward until the module index changes at 48.
void AM_View_Meter::refreshModule(const ParamInfo& info) {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    const int32_t count = link->getNumInternalParameters();
    int32_t first = info.ParamID;
    while (first > 0) {
        const ParamInfo* before = link->getParameterInfo(first - 1, false);
        if (before == nullptr || before->moduleIndex != info.moduleIndex) break;
        --first;
    }
    for (int32_t i = first; i < count; ++i) {
        const ParamInfo* other = link->getParameterInfo(i, false);
        if (other == nullptr || other->moduleIndex != info.moduleIndex) break;
        // Display-only values, the type this meter itself accepts on its value port, are left out,
        // as are the flagged parameters.
        if (other->type == 3 || (other->flags & kNotRefreshed) != 0) continue;
        if (const float* current = link->getParameterValuePointer(i))
            link->extern_setParameter(i, current, false);
    }
}

void AM_View_Meter::timer() {
    // A hidden meter reads nothing and leaves its countdown where it is.
    if (!isEnginePollDue() || !isVisible(true)) return;
    if (getPortRecord(kPortMulti)->parameter != nullptr && !pollRecord(kPortMulti, true)) return;
    if (getPortRecord(kPortSurround)->parameter != nullptr) pollRecord(kPortSurround, false);
    const ParamInfo* info = getPortRecord(kPortValue)->parameter;
    AM_View_Interface* link = bridge();
    const float* current =
        info != nullptr && link != nullptr ? link->getParameterValuePointer(info->ParamID) : nullptr;
    // Stops NaN and infinity before the frame calculation below, where converting them to an
    // integer would be undefined.
    if (current == nullptr || !std::isfinite(*current)) return;
    const float a = *current;
    // A value that did not move changes no picture: an idle tick ends here.
    if (a == value) return;
    if (runningLight) {
        // The old state has to be taken before value is overwritten, or crossing the window's edge
        // would go unnoticed.
        const bool wasIn = insideWindow(value);
        const bool isIn = insideWindow(a);
        value = a;
        // Inside the window a dimmed light changes its strength with each new value; an undimmed
        // one changes only on entering or leaving.
        if ((isIn && dimming) || isIn != wasIn) setParameterValue(kPortValue, &a);
        return;
    }
    if (moduleUpdate && a != value) {
        value = a;
        refreshModule(*info);
    }
    bool changed = false;
    if (AM_Graphic* frames = getGraphic(kMeterValue)) {
        const auto n = static_cast<float>(std::max(1, frames->getNumChildren()));
        // Compares the rounded frame numbers. With 11 frames, going from 0.50 to 0.54 stays on
        // frame 5 and needs no redraw, while 0.56 rounds to frame 6.
        changed = static_cast<int32_t>((n - 1) * value + 0.5f) != static_cast<int32_t>((n - 1) * a + 0.5f);
    } else {
        changed = std::fabs(a - value) > 0.01f;
    }
    // With moduleUpdate off, a change too small to show is not stored, so a slow drift adds up:
    // from 0.500, readings of 0.505 and 0.509 are passed over and 0.512 is drawn.
    if (!changed) return;
    value = a;
    redraw();
}

// With a window from 0.5 and a range of 0.25, the value 0.5 gives 1 and 0.5625 gives 1 - 0.0625 /
// 0.25 = 0.75 when dimming. A range of 0 never reaches the division, because no value lies inside
// such a window.
float AM_View_Meter::getLightStrength() const {
    if (!insideWindow(value)) return 0;
    return dimming ? 1 - (value - runningStep) / runningRange : 1;
}

// Lays the bar inside the one-pixel border, starting from where the value 0 lies. For a range of
// -1 to 1 and an inner width of 100, zero is at 50: the value 0.5 fills 50 to 75 and -0.5 fills 25
// to 50.
AM_Rect AM_View_Meter::getBarRect() const {
    const AM_Rect& b = getBounds();
    const float r = range();
    AM_Rect bar{b.x + 1, b.y + 1, b.width - 2, b.height - 2};
    const float v = std::clamp(value, minValue, maxValue);
    const float a = std::fabs(v / r);
    if (vertical) {
        // Here y grows downwards, so zero is measured up from the bottom edge and a positive bar
        // has to be moved up by its own height.
        const float top = bar.y + bar.height + minValue * bar.height / r;
        bar.height = a * bar.height;
        bar.y = v > 0 ? top - bar.height : top;
    } else {
        const float left = bar.x - minValue * bar.width / r;
        bar.width = a * bar.width;
        bar.x = v < 0 ? left - bar.width : left;
    }
    return bar;
}

void AM_View_Meter::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    // The limited value is stored back, not just used for this picture.
    value = std::clamp(value, minValue, maxValue);
    float t = std::min(1.0f, (value - minValue) / range());
    if (AM_Graphic* background = getGraphic(kMeterBackground)) background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* fill = getColour(kMeterBackgroundColour)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kMeterBorderColour)) {
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    if (getPortRecord(kPortValue)->parameter != nullptr) {
        const bool lit = insideWindow(value);
        AM_Graphic* frames = getGraphic(kMeterValue);
        if (frames != nullptr) {
            if (runningLight) {
                // A running light with a picture shows only its two ends, 1 when lit and 0 when
                // not. The return also leaves out the handle, the level lines and the lamps.
                frames->drawPlain(*context, b, lit ? 1.0f : 0.0f);
                return;
            }
            frames->drawPlain(*context, b, t);
        } else if (runningLight) {
            if (!lit) return;
            t = getLightStrength();
        }
        // The value colour counts only when no value picture is set.
        if (AM_Colour* colour = frames == nullptr ? getColour(kMeterValueColour) : nullptr) {
            if (runningLight) {
                setAlphaScaled(context, *colour, t);
                const AM_Rect whole{b.x + 1, b.y + 1, b.width - 2, b.height - 2};
                context->fillRect(&whole);
            } else {
                context->setPaintColour(colour);
                const AM_Rect bar = getBarRect();
                context->fillRect(&bar);
            }
        }
        // The size test keeps the divisions below from dividing by zero.
        if (AM_Graphic* handle = getGraphic(kMeterHandle);
            handle != nullptr && handle->getWidth() > 0 && handle->getHeight() > 0) {
            if (vertical) {
                // The handle is fitted to the meter's width with its proportions kept. A 20 by 10
                // handle in a meter 40 wide and 200 high becomes 20 high, and at t = 0.25 its top
                // lies (200 - 20) * 0.75 = 135 below the meter's top.
                const float height = handle->getHeight() * b.width / handle->getWidth();
                handle->drawPlain(*context, {b.x, b.y + (b.height - height) * (1 - t), b.width, height}, t);
            } else {
                const float width = handle->getWidth() * b.height / handle->getHeight();
                handle->drawPlain(*context, {b.x + (b.width - width) * t, b.y, width, b.height}, t);
            }
        }
    }
    if (getPortRecord(kPortMulti)->parameter != nullptr) {
        float m = 1.0f / static_cast<float>(fullScale);
        // fullScale is 0 until a record has been read. The infinity the division above then yields
        // is replaced before use; 254 is the highest level left beside the no-channel mark.
        if (fullScale < 1) {
            AM_STD::debugPrintf("div not set - %d\n", fullScale);
            m = 1.0f / 254.0f;
        }
        for (int32_t i = 0; i < 8; ++i) {
            const uint8_t level = levels[static_cast<std::size_t>(i)];
            if (level == kNoChannel) continue;
            // A channel without a colour of its own is painted in whatever colour was set last.
            if (AM_Colour* colour = getColour(kMeterValueColour + i)) context->setPaintColour(colour);
            const float l = static_cast<float>(level) * m;
            // The line is one pixel thick, so it travels over the size less one: at half scale in
            // a meter 101 high it lies 50 below the top.
            const AM_Rect line = vertical ? AM_Rect{b.x, b.y + (1 - l) * (b.height - 1), b.width, 1}
                                          : AM_Rect{b.x + l * (b.width - 1), b.y, 1, b.height};
            context->fillRect(&line);
        }
    }
    AM_Graphic* lamps = getGraphic(kMeterValue);
    if (getPortRecord(kPortSurround)->parameter != nullptr && lamps != nullptr) {
        // Rounds the eighth of the width up for whole widths: 96 gives columns of 12, 100 gives
        // 13.
        const auto column = static_cast<float>(static_cast<int32_t>((b.width + 7) * 0.125f));
        const auto half = static_cast<float>(static_cast<int32_t>(b.height * 0.5f));
        for (int32_t i = 0; i < 8; ++i) {
            const uint8_t level = levels[static_cast<std::size_t>(i)];
            const float x = b.x + static_cast<float>(i) * column;
            // The two halves of the level byte drive one lamp each: 0x84 shows the upper at 8/15
            // and the lower at 4/15. Here 255 is not skipped but shows both lamps at full.
            lamps->drawPlain(*context, {x, b.y, column, half}, static_cast<float>(level >> 4) / 15.0f);
            lamps->drawPlain(*context, {x, b.y + half, column, half}, static_cast<float>(level & 15) / 15.0f);
        }
    }
}

// A running light from 0.25 with a range of 0.25 gives a copy starting at 0.5, and a copy of that
// one starts at 0.75. Other meters pass on only direction and dimming. Connecting the port also
// brings the value range along.
void AM_View_Meter::copySettingsTo(AM_View_Meter& copy) {
    copy.vertical = vertical;
    copy.dimming = dimming;
    if (!runningLight) return;
    copy.connectParameterPort(kPortValue, getPortRecord(kPortValue)->parameter);
    copy.runningLight = true;
    copy.runningStep = runningStep + runningRange;
    copy.runningRange = runningRange;
}

void AM_View_Meter::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    const char* name = getName();
    std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", name,
                 vertical ? "vertical" : "horizontal");
    // Switches are written only while on, because setProperty turns one on at the sight of its
    // name.
    if (moduleUpdate)
        std::fprintf(file, "\nPROPERTY control='%s' name='ModuleUpdate' id='0' value='Yes'", name);
    if (dimming) std::fprintf(file, "\nPROPERTY control='%s' name='Dimming' id='0' value='Yes'", name);
    if (!runningLight) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='RunningLight' id='0' value='Yes'", name);
    std::fprintf(file, "\nPROPERTY control='%s' name='runningStep' id='0' value='%.2f'", name,
                 static_cast<double>(runningStep));
    std::fprintf(file, "\nPROPERTY control='%s' name='runningRange' id='0' value='%.2f'", name,
                 static_cast<double>(runningRange));
}

// The text matters for the direction, where anything but "vertical" means horizontal, and for the
// two window numbers. For the switches it is not looked at. The base receives each call too, even
// for names handled here.
void AM_View_Meter::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && text != nullptr) {
        if (is(name, "direction"))
            vertical = is(text, "vertical");
        else if (is(name, "ModuleUpdate"))
            moduleUpdate = true;
        else if (is(name, "Dimming"))
            dimming = true;
        else if (is(name, "RunningLight"))
            runningLight = true;
        else if (is(name, "runningStep"))
            runningStep = numberOf(text);
        else if (is(name, "runningRange"))
            runningRange = numberOf(text);
    }
    AM_ViewControl::setProperty(name, id, text);
}

// ---- The edit menu

namespace {

// The meter's own edit-menu items (command 5, the item's number in the high 16 bits).
constexpr int32_t kMeterEditCommand = 5;
// The order must match the flags arrays in buildEditMenu and performMenuCommand, which are reached
// by the same index.
constexpr const char* kMeterEditItems[] = {"vertical", "ModuleUpdate", "Dimming", "RunningLight"};

} // namespace

void AM_View_Meter::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope menu(*this, point, open);
    if (menu.host() == nullptr) return;
    const bool flags[] = {vertical, moduleUpdate, dimming, runningLight};
    // Item numbers start at 1: "Dimming" at index 2 gets 3 in the high bits and 5 in the low ones.
    // performMenuCommand takes the 1 off again.
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kMeterEditItems)); ++i)
        menu.host()->addMenuItem(0, ((i + 1) << 16) | kMeterEditCommand, kMeterEditItems[i], this,
                                 kMenuCheckable | (flags[i] ? kMenuChecked : 0u), nullptr);
}

bool AM_View_Meter::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    if (tag != kEditMenuTag || (entry->value & 0xFFFF) != kMeterEditCommand)
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    bool* const flags[] = {&vertical, &moduleUpdate, &dimming, &runningLight};
    const int32_t index = ((entry->value >> 16) & 0xFFFF) - 1;
    // A number outside the list, such as 0, which gives index -1, toggles nothing.
    if (index >= 0 && index < static_cast<int32_t>(std::size(flags))) *flags[index] = !*flags[index];
    redraw();
    return true;
}
