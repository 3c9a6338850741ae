/*
 * Turns parameter values into the short texts shown for them, through one base formatter and a set
 * of unit formatters. Most unit formatters first reduce the parameter's kind to a Shape, pick a
 * precision from the size of the value and print through write(), which respects the caller's
 * buffer. Kinds they don't handle go to the base formatter, which also resolves references to
 * other parameters. The factory near the end creates the built-in set under the names used to look
 * them up.
 */
#include "AudioModulesFrame/params/AM_ValueToString.h"

#include <algorithm>
#include <cmath>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_IParameterProvider.h"
#include "AudioModulesFrame/dsp/AM_math.h"

using AM_math::nearestWhole;
using AM_math::wholeTowardZero;

namespace {

// How the unit formatters see a parameter: whole numbers (kind 0), continuous values (kinds 1 and 2), or a
// kind they leave to the base behaviour (also when there is no parameter at all).
enum class Shape { Whole, Continuous, Other };

// A missing parameter counts as Other, which sends it to the base formatter, and that one returns
// without writing. The unit formatters that use this therefore need no null check of their own.
Shape shapeOf(const ParamInfo* info) {
    if (info == nullptr) return Shape::Other;
    switch (info->kind()) {
    case ParamKind::Integer:
        return Shape::Whole;
    case ParamKind::Continuous:
    case ParamKind::XYCoordinate:
        return Shape::Continuous;
    default:
        return Shape::Other;
    }
}

// Formats into the caller's buffer, cut to its capacity.
template <class... Args>
void write(char* text, std::size_t capacity, const char* format, const Args&... args) {
    // Even an empty text needs one byte for its terminating zero, so a capacity of 0 leaves
    // nothing that could be written.
    if (text == nullptr || capacity == 0) return;
    AM_STD::sprintv(text, capacity, format, AM_STD::ArgList::values(args...));
}

// "Module: Parameter" of the parameter whose index `value` holds; "none" for -1. Writes nothing when the
// index names no parameter or its module is unknown.
void writeReference(AM_IValueToStringContext* context, float value, char* text, std::size_t capacity) {
    const int32_t index = wholeTowardZero(value);
    // Tested before the provider is needed, so "none" is written even when the context is null.
    if (index == -1) {
        write(text, capacity, "none");
        return;
    }
    AM_IParameterProvider* provider = context != nullptr ? context->getParameterProvider() : nullptr;
    // The index is checked against the provider's count before it is used: with 10 parameters, 0
    // to 9 pass, while 10 and -2 leave the buffer as it was. The count and the lookup below both
    // pass false, so they have to keep referring to the same numbering.
    if (provider == nullptr || index < 0 || index >= provider->getNumParameters(false)) return;
    const ParamInfo* target = provider->getParameterInfo(index, false);
    // The module index comes from the target parameter, so the module can only be looked up once
    // that parameter is known to exist.
    const ModuleInfo* module = target != nullptr ? provider->getModuleInfo(target->moduleIndex) : nullptr;
    if (module == nullptr) return;
    write(text, capacity, "%s: %s", module->shortName, target->longName);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The base formatter

AM_ValueToStringObject::AM_ValueToStringObject(const char* objectName) {
    if (objectName != nullptr) name = AM_Name32(objectName);
}

AM_ValueToStringObject* AM_ValueToStringObject::findByName(const char* wanted) {
    // The qualified call is needed because an unqualified one would call this override again
    // without end. The cast turns a node of that name that is not a formatter into null, and a
    // search that found nothing stays null.
    return dynamic_cast<AM_ValueToStringObject*>(AM_Tree::findByName(wanted));
}

bool AM_ValueToStringObject::fineDisplay(AM_IValueToStringContext* context) {
    // Only the one bit is tested, so other modifiers held at the same time don't matter: 0x3 still
    // asks for the fine display, 0x2 does not.
    return context != nullptr && (context->getTrackedControlModifiers() & kModifierFineDisplay) != 0;
}

void AM_ValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                           float value, char* text, std::size_t capacity) const {
    // The unit formatters pass a missing parameter on to here, so this check covers them too and
    // must come before kind() is called.
    if (info == nullptr) return;
    switch (info->kind()) {
    case ParamKind::Integer:
        write(text, capacity, "%d", wholeTowardZero(value));
        return;
    case ParamKind::Continuous:
    case ParamKind::XYCoordinate:
        write(text, capacity, "%.2f", value);
        return;
    case ParamKind::ParameterReference:
        writeReference(context, value, text, capacity);
        return;
    default:
        write(text, capacity, "unknown value");
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Unit formatters: thresholds compare the value itself unless the absolute value is named; the first line
// that applies wins.

void AM_RatioValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                                float value, char* text, std::size_t capacity) const {
    // Continuous ratios lose decimals as they grow: 1.25 gives "1.25 : 1", 4.5 gives "4.5 : 1" and
    // 12 gives "12 : 1". The tests must stay in falling order, because with the test for 2 first,
    // 12 would never reach the line without decimals.
    switch (shapeOf(info)) {
    case Shape::Whole:
        return write(text, capacity, "%d:1", nearestWhole(value));
    case Shape::Continuous:
        if (value >= 10.0f) return write(text, capacity, "%.0f : 1", value);
        if (value >= 2.0f) return write(text, capacity, "%.1f : 1", value);
        return write(text, capacity, "%.2f : 1", value);
    case Shape::Other:
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    }
}

// A whole value of 999.6 rounds to 1000 and so shows in kHz, from the unrounded value: "1.00kHz".
void AM_HertzValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                                float value, char* text, std::size_t capacity) const {
    switch (shapeOf(info)) {
    case Shape::Whole:
        if (nearestWhole(value) >= 1000) return write(text, capacity, "%.2fkHz", value / 1000.0f);
        return write(text, capacity, "%dHz", nearestWhole(value));
    case Shape::Continuous:
        // Here the unrounded value is compared, so a continuous 999.6 is still shown in Hz, where
        // a whole parameter would already have switched to kHz. 2500 is divided to 2.5 and gives
        // "2.50kHz".
        if (value >= 1000.0f) return write(text, capacity, "%.2fkHz", value / 1000.0f);
        if (value >= 100.0f) return write(text, capacity, "%.0fHz", value);
        if (value >= 10.0f) return write(text, capacity, "%.1fHz", value);
        return write(text, capacity, "%.2fHz", value);
    case Shape::Other:
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    }
}

void AM_MsecValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                               float value, char* text, std::size_t capacity) const {
    switch (shapeOf(info)) {
    case Shape::Whole:
        // The same switch as for hertz: the rounded value picks the unit, but the unrounded one is
        // divided. 1500 gives "1.50s".
        if (nearestWhole(value) >= 1000) return write(text, capacity, "%.2fs", value / 1000.0f);
        return write(text, capacity, "%dms", nearestWhole(value));
    case Shape::Continuous:
        if (value >= 1000.0f) return write(text, capacity, "%.2fs", value / 1000.0f);
        if (value >= 100.0f) return write(text, capacity, "%.0fms", value);
        // From 1 up one decimal is enough, so 12.5 gives "12.5ms"; below that two are kept, so
        // 0.25 gives "0.25ms". A negative time passes none of the tests and also ends up with two
        // decimals, as in "-20.00ms".
        if (value >= 1.0f) return write(text, capacity, "%.1fms", value);
        return write(text, capacity, "%.2fms", value);
    case Shape::Other:
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    }
}

void AM_PercentValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                                  float value, char* text, std::size_t capacity) const {
    switch (shapeOf(info)) {
    case Shape::Whole:
        return write(text, capacity, "%d%%", nearestWhole(value));
    case Shape::Continuous:
        // Asked before the size tests so that the fine display holds for large values too: 42.5
        // gives "42.50%". Whole parameters have returned above and ignore the modifier.
        if (fineDisplay(context)) return write(text, capacity, "%.2f%%", value);
        if (value >= 10.0f) return write(text, capacity, "%.0f%%", value);
        return write(text, capacity, "%.1f%%", value);
    case Shape::Other:
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    }
}

// Whole shares show as whole numbers unless the fine display is asked for; a share within 0.005 of a whole
// number counts as whole, so that 50.001 still reads "50 : 50".
void AM_MixValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                              float value, char* text, std::size_t capacity) const {
    // Whole and continuous parameters share the code below, so in the fine display a whole
    // parameter shows decimals as well: 30 gives "70.00 : 30.00".
    if (shapeOf(info) == Shape::Other)
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    const int32_t wet = nearestWhole(value);
    // The dry side is worked out from the rounded wet side, so the two whole numbers add up to
    // 100. 30.25 is 0.25 away from 30, fails the test and is written below as "69.75 : 30.25".
    if (!fineDisplay(context) && std::fabs(value - static_cast<float>(wet)) <= 0.005f)
        return write(text, capacity, "%d : %d", 100 - wet, wet);
    write(text, capacity, "%.2f : %.2f", 100.0f - value, value);
}

// Each side is at full level up to the middle and falls to 0 towards the other end.
void AM_BalanceValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                                  float value, char* text, std::size_t capacity) const {
    if (shapeOf(info) == Shape::Other)
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    // At 75 the left side is 2 * 25 = 50 and the right side is 150, capped to 100, which gives "50
    // : 100"; at 50 both are 100. Only the upper end is capped, so the value must lie between 0
    // and 100 for neither side to go negative.
    const float left = std::min(2.0f * (100.0f - value), 100.0f);
    const float right = std::min(2.0f * value, 100.0f);
    if (fineDisplay(context)) return write(text, capacity, "%.1f : %.1f", left, right);
    // The levels are rounded after the doubling: 33.3 gives 100 and 66.6, shown as "100 : 67", or
    // as "100.0 : 66.6" in the fine display.
    write(text, capacity, "%d : %d", nearestWhole(left), nearestWhole(right));
}

void AM_DBValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                             float value, char* text, std::size_t capacity) const {
    switch (shapeOf(info)) {
    case Shape::Whole:
        return write(text, capacity, "%ddB", nearestWhole(value));
    case Shape::Continuous:
        if (std::fabs(value) >= 99.9999f) return write(text, capacity, "%.0fdB", value);
        // The absolute value is compared because levels are often negative: -12.5 gets one decimal
        // like 12.5, giving "-12.5dB", and -9.5 gets two, giving "-9.50dB".
        if (std::fabs(value) >= 10.0f) return write(text, capacity, "%.1fdB", value);
        return write(text, capacity, "%.2fdB", value);
    case Shape::Other:
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    }
}

void AM_IpsValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                              float value, char* text, std::size_t capacity) const {
    switch (shapeOf(info)) {
    case Shape::Whole:
        // Rounded before formatting because "%.0f" cuts the fraction: 14.6 becomes 15 first and
        // gives "15ips".
        return write(text, capacity, "%.0fips", static_cast<float>(nearestWhole(value)));
    case Shape::Continuous:
        // The steps lie at 50 and 10, so a continuous 15 gives "15.0ips" and 7.5 gives "7.50ips".
        if (std::fabs(value) >= 50.0f) return write(text, capacity, "%.0fips", value);
        if (std::fabs(value) >= 10.0f) return write(text, capacity, "%.1fips", value);
        return write(text, capacity, "%.2fips", value);
    case Shape::Other:
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    }
}

void AM_EmptyValueToStringObject::valueToString(AM_IValueToStringContext*, const ParamInfo* info, float,
                                                char* text, std::size_t capacity) const {
    // The kind isn't looked at, so parameter references take this path too instead of being
    // resolved by the base formatter. Without a parameter the buffer keeps what it held.
    if (info != nullptr) write(text, capacity, "");
}

AM_BtnValueToStringObject::AM_BtnValueToStringObject(const char* objectName, const char* off, const char* on)
    : AM_ValueToStringObject(objectName), offText(off), onText(on) {}

// The texts are copied as they stand, never read as a format.
void AM_BtnValueToStringObject::valueToString(AM_IValueToStringContext* context, const ParamInfo* info,
                                              float value, char* text, std::size_t capacity) const {
    // Only the Integer kind has two states to name; a continuous parameter goes to the base
    // formatter, and its 1 reads "1.00" instead of the on text.
    if (shapeOf(info) != Shape::Whole)
        return AM_ValueToStringObject::valueToString(context, info, value, text, capacity);
    write(text, capacity, "%s", wholeTowardZero(value) <= 0 ? offText : onText);
}

// ---------------------------------------------------------------------------------------------------------
// The built-in set

namespace {

// Fits formatters that can be built from a name alone. The button formatter also needs its two
// texts, so it is created directly in the list below.
template <class Formatter> std::unique_ptr<AM_ValueToStringObject> plain(const char* name) {
    return std::make_unique<Formatter>(name);
}

} // namespace

// The names are the keys that findByName matches, so renaming one here breaks lookups by the old
// name. "onoff", "onetwo" and "bipolarUnipolar" are the same class with different texts. The
// objects are returned unlinked, and the caller owns them.
std::vector<std::unique_ptr<AM_ValueToStringObject>> createBuiltInValueToStringObjects() {
    std::vector<std::unique_ptr<AM_ValueToStringObject>> all;
    all.push_back(plain<AM_ValueToStringObject>("generic"));
    all.push_back(plain<AM_RatioValueToStringObject>("ratio"));
    all.push_back(plain<AM_HertzValueToStringObject>("hertz"));
    all.push_back(plain<AM_MsecValueToStringObject>("msec"));
    all.push_back(plain<AM_PercentValueToStringObject>("percent"));
    all.push_back(plain<AM_MixValueToStringObject>("mix"));
    all.push_back(plain<AM_BalanceValueToStringObject>("balance"));
    all.push_back(plain<AM_DBValueToStringObject>("dbval"));
    all.push_back(plain<AM_IpsValueToStringObject>("ips"));
    all.push_back(std::make_unique<AM_BtnValueToStringObject>("onoff", "Off", "On"));
    all.push_back(plain<AM_EmptyValueToStringObject>("empty"));
    all.push_back(std::make_unique<AM_BtnValueToStringObject>("onetwo", "1", "2"));
    all.push_back(std::make_unique<AM_BtnValueToStringObject>("bipolarUnipolar", "Bipolar", "Unipolar"));
    return all;
}

void debugLogRect(const char* label, float x, float y, float width, float height) {
    AM_STD::debugPrintf("%s: %f %f %f %f", label, x, y, width, height);
}
