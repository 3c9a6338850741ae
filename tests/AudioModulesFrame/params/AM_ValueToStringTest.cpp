/*
 * Turns parameter values into display texts through the built-in formatters and compares the exact
 * strings. Formatters links the set into one chain; its text() looks a formatter up by name,
 * builds a fresh ParamInfo of the wanted type and formats into a pre-filled buffer, so that a
 * formatter which writes nothing shows up as "untouched". Two tests run tables of Case rows
 * through it, and the later ones call formatters directly to pin down lookup, name length and
 * buffer limits.
 */
#include "AudioModulesFrame/params/AM_ValueToString.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "support/LogCapture.h"

namespace {

// The editor side as a formatter sees it: no parameters to name, and a drag with or without the fine-display
// modifier.
class DragContext : public AM_IValueToStringContext {
public:
    explicit DragContext(int32_t modifiers) : modifiers(modifiers) {}
    AM_IParameterProvider* getParameterProvider() override { return nullptr; }
    int32_t getTrackedControlModifiers() override { return modifiers; }

private:
    int32_t modifiers;
};

constexpr int32_t kWhole = 0;
constexpr int32_t kContinuous = 1;
constexpr int32_t kXY = 2;
constexpr int32_t kMeter = 3;
constexpr int32_t kReference = 5;

// The built-in formatters, chained as the editor registers them: the first heads the chain, the others are
// its siblings; the head owns them all.
class Formatters {
public:
    Formatters() {
        for (std::unique_ptr<AM_ValueToStringObject>& formatter : createBuiltInValueToStringObjects()) {
            // The name has to be read here, while the unique_ptr still holds the object; after the
            // move or the release below it is null.
            names.emplace_back(formatter->getName());
            if (!head)
                head = std::move(formatter);
            else
                head->addSibling(formatter.release());
        }
    }

    // The text `name` writes for `value` of a parameter of `type`, into a buffer that starts as "untouched".
    std::string text(const char* name, int32_t type, float value, bool fine = false) const {
        const AM_ValueToStringObject* formatter = head->findByName(name);
        // This text equals no expected string, so a misspelt name fails its own row and says why,
        // instead of dereferencing null.
        if (formatter == nullptr) return "no formatter " + std::string(name);
        // The range does not limit the text: 2500 lies above the maximum of 1000 and is still
        // written as "2.50kHz".
        const ParamInfo info("P", "Parameter", type, -1000.0f, 1000.0f, 0.0f);
        // The plain case passes a non-zero modifier too, so a formatter that reacted to just any
        // modifier would be caught: 55.9 percent must read "55%" with 0x2 and "55.90%" with the
        // fine modifier.
        DragContext context(fine ? kModifierFineDisplay : 0x2);
        char buffer[kValueTextSize] = "untouched";
        formatter->valueToString(&context, &info, value, buffer, sizeof buffer);
        return buffer;
    }

    std::unique_ptr<AM_ValueToStringObject> head;
    // Kept in creation order, the order in which the objects join the chain.
    std::vector<std::string> names;
};

struct Case {
    const char* formatter;
    int32_t type;
    float value;
    bool fine;
    const char* expected;
};

} // namespace

TEST(ValueToString, EachFormatterWritesItsTextsByKindAndRange) {
    // "mix" writes 100 minus the value first, so 33.3 gives "66.70 : 33.30"; a value as near to
    // whole as 50.004 drops its decimals unless the fine modifier is held. "balance" keeps one
    // side at 100 and doubles the distance of the other from its end: 25 gives 2 * 25 = 50 on the
    // right, 75 gives 2 * (100 - 75) = 50 on the left.
    const Case cases[] = {
        // The base behaviour, also what the others fall back to.
        {"generic", kWhole, 3.9f, false, "3"},
        {"generic", kWhole, -3.9f, false, "-3"},
        {"generic", kContinuous, 1.234f, false, "1.23"},
        {"generic", kXY, 0.5f, false, "0.50"},
        {"generic", kReference, -1.0f, false, "none"},
        {"generic", kMeter, 0.5f, false, "unknown value"},
        {"generic", kParamTypeComplexText, 0.0f, false, "unknown value"},
        {"ratio", kWhole, 3.6f, false, "4:1"},
        {"ratio", kContinuous, 12.9f, false, "12 : 1"},
        {"ratio", kContinuous, 4.5f, false, "4.5 : 1"},
        {"ratio", kContinuous, 1.5f, false, "1.50 : 1"},
        {"hertz", kWhole, 999.6f, false, "1.00kHz"},
        {"hertz", kWhole, 440.4f, false, "440Hz"},
        {"hertz", kContinuous, 2500.0f, false, "2.50kHz"},
        {"hertz", kContinuous, 150.7f, false, "150Hz"},
        {"hertz", kContinuous, 12.34f, false, "12.3Hz"},
        {"hertz", kContinuous, 5.0f, false, "5.00Hz"},
        {"msec", kContinuous, 1500.0f, false, "1.50s"},
        {"msec", kContinuous, 250.9f, false, "250ms"},
        {"msec", kContinuous, 12.3f, false, "12.3ms"},
        {"msec", kContinuous, 0.5f, false, "0.50ms"},
        {"msec", kWhole, 999.4f, false, "999ms"},
        {"msec", kWhole, 1000.0f, false, "1.00s"},
        {"msec", kMeter, 1.0f, false, "unknown value"},
        {"percent", kWhole, 49.5f, false, "50%"},
        {"percent", kContinuous, 55.9f, false, "55%"},
        {"percent", kContinuous, 5.3f, false, "5.3%"},
        {"percent", kContinuous, 55.9f, true, "55.90%"},
        {"mix", kContinuous, 50.0f, false, "50 : 50"},
        {"mix", kContinuous, 50.004f, false, "50 : 50"},
        {"mix", kContinuous, 33.3f, false, "66.70 : 33.30"},
        {"mix", kContinuous, 50.0f, true, "50.00 : 50.00"},
        {"mix", kWhole, 30.0f, false, "70 : 30"},
        {"mix", kMeter, 30.0f, false, "unknown value"},
        {"balance", kContinuous, 25.0f, false, "100 : 50"},
        {"balance", kContinuous, 50.0f, false, "100 : 100"},
        {"balance", kContinuous, 75.0f, false, "50 : 100"},
        {"balance", kContinuous, 25.5f, true, "100.0 : 51.0"},
        {"dbval", kContinuous, -100.0f, false, "-100dB"},
        {"dbval", kContinuous, -12.34f, false, "-12.3dB"},
        {"dbval", kContinuous, -9.5f, false, "-9.50dB"},
        {"dbval", kWhole, -6.4f, false, "-6dB"},
        {"ips", kWhole, 7.5f, false, "8ips"},
        {"ips", kContinuous, -60.7f, false, "-60ips"},
        {"ips", kContinuous, 15.0f, false, "15.0ips"},
        {"ips", kContinuous, 7.5f, false, "7.50ips"},
        {"onoff", kWhole, 0.0f, false, "Off"},
        {"onoff", kWhole, 0.9f, false, "Off"},
        {"onoff", kWhole, -1.0f, false, "Off"},
        {"onoff", kWhole, 1.0f, false, "On"},
        {"onoff", kContinuous, 1.0f, false, "1.00"},
        {"onetwo", kWhole, 0.0f, false, "1"},
        {"onetwo", kWhole, 1.0f, false, "2"},
        {"bipolarUnipolar", kWhole, 0.0f, false, "Bipolar"},
        {"bipolarUnipolar", kWhole, 1.0f, false, "Unipolar"},
        {"empty", kContinuous, 42.0f, false, ""},
        {"empty", kMeter, 42.0f, false, ""},
    };
    const Formatters formatters;
    // EXPECT lets the remaining rows run after a failure, and the streamed fields tell which row
    // it was.
    for (const Case& c : cases)
        EXPECT_EQ(formatters.text(c.formatter, c.type, c.value, c.fine), c.expected)
            << c.formatter << " type " << c.type << " value " << c.value << (c.fine ? " fine" : "");
}

// Converting NaN or an out-of-range float to an integer is undefined in C++, so whole values need
// a guard first: NaN counts as 0, and 1e30 stops at the int32 limit. The negative limit stays in
// Hz, as the switch to kHz looks at the signed value. In fixed notation a continuous 1e30 would
// need 31 digits before the point, hence the exponent form.
TEST(ValueToString, ValuesNoNumberCanHoldGiveBoundedTexts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"generic", kWhole, nan, false, "0"},
        {"generic", kWhole, 1e30f, false, "2147483647"},
        {"hertz", kWhole, -1e30f, false, "-2147483648Hz"},
        {"generic", kContinuous, 1e30f, false, "1.00e+30"},
        {"onoff", kWhole, nan, false, "Off"},
    };
    const Formatters formatters;
    for (const Case& c : cases)
        EXPECT_EQ(formatters.text(c.formatter, c.type, c.value, c.fine), c.expected)
            << c.formatter << " value " << c.value;
}

TEST(ValueToString, TheBuiltInSetIsFoundByNameAlongTheChain) {
    const Formatters formatters;
    // The comparison covers order as well as content. "generic" has to come first because
    // Formatters makes the first object the head, and a search from the head reaches the whole
    // set.
    EXPECT_EQ(formatters.names,
              (std::vector<std::string>{"generic", "ratio", "hertz", "msec", "percent", "mix", "balance",
                                        "dbval", "ips", "onoff", "empty", "onetwo", "bipolarUnipolar"}));
    for (const std::string& name : formatters.names) {
        const AM_ValueToStringObject* found = formatters.head->findByName(name.c_str());
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->getName(), name.c_str());
        EXPECT_TRUE(found->isValueToStringObject());
    }
    EXPECT_EQ(formatters.head->findByName("decibel"), nullptr);
    EXPECT_EQ(formatters.head->findByName(nullptr), nullptr);
    EXPECT_EQ(formatters.head->findByName("ratio")->findByName("generic"), nullptr)
        << "the search starts at the object it is asked of";
}

TEST(ValueToString, NamesAreCutToTheirFieldAndDefaultWithoutOne) {
    // Forty characters go in and the first 31 come back: a name that is too long is shortened, not
    // refused.
    const std::string longName(40, 'n');
    const AM_ValueToStringObject cut(longName.c_str());
    EXPECT_EQ(std::string(cut.getName()), longName.substr(0, 31));
    const AM_ValueToStringObject unnamed(nullptr);
    EXPECT_STREQ(unnamed.getName(), "noSetATValueToStringObject");
}

// A formatter writes into the caller's buffer only what it may: nothing without a parameter, nothing for a
// reference it cannot name, never beyond the capacity.
TEST(ValueToString, TheCallersBufferIsLeftAloneOrBoundedWhereNoTextFits) {
    const AM_HertzValueToStringObject hertz("hertz");
    const AM_ValueToStringObject generic("generic");
    const ParamInfo continuous("P", "Parameter", ParamKind::Continuous, 0.0f, 20000.0f, 0.0f);
    const ParamInfo reference("R", "Reference", ParamKind::ParameterReference, -1.0f, 10.0f, -1.0f);

    // The three calls below share this buffer without a reset, so a stray write by one of them
    // also fails the checks that follow.
    char buffer[16] = "untouched";
    hertz.valueToString(nullptr, nullptr, 440.0f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "untouched") << "no parameter";
    // Here the context itself is null; the next call has a context whose provider is null. Both
    // routes must give up without writing, unlike the reference value -1, which needs no lookup
    // and reads "none".
    generic.valueToString(nullptr, &reference, 3.0f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "untouched") << "a reference without parameters to name it";
    DragContext noParameters(0);
    generic.valueToString(&noParameters, &reference, 3.0f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "untouched") << "a reference the context cannot name";

    // Five bytes hold four characters and the terminator, so the unit of the kHz text is lost. The
    // null context does no harm here, since a continuous value needs no names.
    char small[5] = "xxxx";
    hertz.valueToString(nullptr, &continuous, 12345.0f, small, sizeof small);
    EXPECT_STREQ(small, "12.3") << "cut to the capacity, terminated";
    // A null buffer with a capacity and a real buffer without one are separate cases; checking
    // only one of the two arguments would let the other through.
    hertz.valueToString(nullptr, &continuous, 12345.0f, nullptr, 64);
    hertz.valueToString(nullptr, &continuous, 12345.0f, small, 0);
    EXPECT_STREQ(small, "12.3") << "no capacity: nothing written";
}

TEST(ValueToString, RectangleTracesGoToTheLog) {
    // The capture must be alive before the call, because the log is the only place where the
    // result can be seen.
    LogCapture log;
    debugLogRect("knob", 1.0f, 2.5f, 30.0f, 40.25f);
    EXPECT_TRUE(log.contains("knob: 1.00 2.50 30.00 40.25")) << log.text();
}
