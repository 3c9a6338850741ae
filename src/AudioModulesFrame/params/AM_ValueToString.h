#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioModulesFrame/core/AM_Object.h"
#include "AudioModulesFrame/core/AM_Types.h"

class AM_IParameterProvider;

// What a formatter may ask of the editor whose control shows the text (its view manager). The engine asks
// with a context of its own for host and tool texts.
class AM_IValueToStringContext {
public:
    // The instance's parameters, to name the target of a parameter reference; null when there are none.
    virtual AM_IParameterProvider* getParameterProvider() = 0;
    // The modifier bits held when the drag of the control the mouse is tracking began; 0 when no control is
    // dragged. kModifierFineDisplay switches the percent, mix and balance formatters to their fine display.
    virtual int32_t getTrackedControlModifiers() = 0;

protected:
    ~AM_IValueToStringContext() = default;
};

constexpr int32_t kModifierFineDisplay = 0x1;

// Room for the longest value text a formatter writes (a module's short name, ": " and a parameter's long
// name) with its terminating zero.
constexpr std::size_t kValueTextSize = ParamInfo::kShortNameSize + 2 + ParamInfo::kLongNameSize;

// A named formatter that turns the value of one parameter into the short text shown beside its control
// ("250ms", "2.50kHz", "40 : 60"). Every formatter looks at the parameter's kind first, formats the kinds it
// knows and hands any other kind to this base behaviour. Numbers go through the framework's own formatting,
// independent of the locale; "%.0f" cuts the fraction. The editor keeps one formatter of each kind in a
// sibling chain and finds them by name. Formatters hold no state beyond their name: [any thread].
class AM_ValueToStringObject : public AM_Tree {
public:
    // `name` is cut to 31 characters; null keeps "noSetATValueToStringObject".
    explicit AM_ValueToStringObject(const char* name);

    const char* getName() const override { return name.text; }
    // The first formatter named `wanted`: this one, then its first child's subtree, then its next siblings;
    // null when there is none.
    AM_ValueToStringObject* findByName(const char* wanted) override;
    // Whether the object is a formatter: true for all of them.
    virtual bool isValueToStringObject() const { return true; }
    // Writes the text of `value` as a value of `info` into `text` (`capacity` bytes with the terminating
    // zero; a longer text is cut). Writes nothing without `info`, `text` or capacity, and leaves `text` as
    // it was when a referenced parameter cannot be named. `context` may be null: no parameter provider, no
    // fine display.
    virtual void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value,
                               char* text, std::size_t capacity) const;

protected:
    // Whether the control being dragged asks for the fine display.
    static bool fineDisplay(AM_IValueToStringContext* context);

private:
    AM_Name32 name = "noSetATValueToStringObject";
};

// "%d:1" of whole ratios; "12 : 1", "4.5 : 1", "1.25 : 1" of continuous ones.
class AM_RatioValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// Frequencies in Hz: "440Hz", "2.50kHz".
class AM_HertzValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// Times in milliseconds: "12.3ms", "1.50s".
class AM_MsecValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// Percentages: "50%", "5.5%"; two decimals in the fine display.
class AM_PercentValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// A wet share in percent as dry : wet, "70 : 30".
class AM_MixValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// A balance from 0 to 100 (50 in the middle) as left : right levels, "100 : 50".
class AM_BalanceValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// Levels in decibels: "-9.50dB", "-100dB".
class AM_DBValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// Tape speeds in inches per second: "15ips", "7.50ips".
class AM_IpsValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// Always the empty text.
class AM_EmptyValueToStringObject : public AM_ValueToStringObject {
public:
    using AM_ValueToStringObject::AM_ValueToStringObject;
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;
};

// A two-state switch: the "off" text for whole values up to 0, the "on" text above. The texts are not
// owned and must outlive the formatter (constant texts).
class AM_BtnValueToStringObject : public AM_ValueToStringObject {
public:
    AM_BtnValueToStringObject(const char* name, const char* offText, const char* onText);
    void valueToString(AM_IValueToStringContext* context, const ParamInfo* info, float value, char* text,
                       std::size_t capacity) const override;

private:
    const char* offText;
    const char* onText;
};

// One new formatter of each built-in kind, in the order the editor registers them: "generic", "ratio",
// "hertz", "msec", "percent", "mix", "balance", "dbval", "ips", "onoff" ("Off" / "On"), "empty", "onetwo"
// ("1" / "2"), "bipolarUnipolar" ("Bipolar" / "Unipolar"). [any thread]
std::vector<std::unique_ptr<AM_ValueToStringObject>> createBuiltInValueToStringObjects();

// The drawing code's trace of a rectangle: logs "<label>: <x> <y> <width> <height>" with two decimals.
void debugLogRect(const char* label, float x, float y, float width, float height);
