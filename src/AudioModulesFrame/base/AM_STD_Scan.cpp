#include <algorithm>
#include <climits>
#include <cmath>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

using AM_STD::ArgList;
using Kind = ArgList::Kind;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23};
constexpr int kLargestTablePower = 23;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* skipBlanks(const char* text) {
    while (isBlank(*text))
        ++text;
    return text;
}

double powerOfTen(int exponent) {
    return exponent <= kLargestTablePower ? kPowersOfTen[exponent] : std::pow(10.0, exponent);
}

void storeInteger(const ArgList::Slot& slot, long long value) {
    if (slot.kind == Kind::IntTarget)
        *static_cast<int*>(slot.target) = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    else
        *static_cast<unsigned*>(slot.target) =
            static_cast<unsigned>(std::clamp<long long>(value, 0, UINT_MAX));
}

// Decimal digits as one number, saturating far beyond any int; `digits` receives how many were read.
const char* readDigits(const char* text, long long& value, int& digits) {
    constexpr long long kSaturation = 1LL << 40;
    value = 0;
    for (digits = 0; isDigit(*text); ++text, ++digits)
        value = std::min(value * 10 + (*text - '0'), kSaturation);
    return text;
}

const char* scanSigned(const ArgList::Slot& slot, const char* text) {
    const bool negative = *text == '-';
    long long value;
    int digits;
    const char* end = readDigits(negative ? text + 1 : text, value, digits);
    if (negative || digits > 0) storeInteger(slot, negative ? -value : value);
    return end;
}

const char* scanUnsigned(const ArgList::Slot& slot, const char* text) {
    long long value;
    int digits;
    const char* end = readDigits(text, value, digits);
    if (digits > 0) storeInteger(slot, value);
    return end;
}

const char* scanHex(const ArgList::Slot& slot, const char* text) {
    int value;
    const int digits = AM_STD::parseHex(text, &value);
    if (digits > 0) {
        if (slot.kind == Kind::IntTarget)
            *static_cast<int*>(slot.target) = value;
        else
            *static_cast<unsigned*>(slot.target) = static_cast<unsigned>(value);
    }
    return text + digits;
}

// An optional '-', digits, and a '.' or ',' with more digits; no exponent, no '+'.
const char* scanFloat(const ArgList::Slot& slot, const char* text) {
    const char* start = text;
    const bool negative = *text == '-';
    if (negative) ++text;
    double mantissa = 0.0;
    for (; isDigit(*text); ++text)
        mantissa = mantissa * 10.0 + (*text - '0');
    int fractionDigits = 0;
    if (*text == '.' || *text == ',') {
        for (++text; isDigit(*text); ++text, ++fractionDigits)
            mantissa = mantissa * 10.0 + (*text - '0');
    }
    if (text == start) return text;
    const double value = (negative ? -mantissa : mantissa) / powerOfTen(fractionDigits);
    if (slot.kind == Kind::FloatTarget)
        *static_cast<float*>(slot.target) = static_cast<float>(value);
    else
        *static_cast<double*>(slot.target) = value;
    return text;
}

// Copies up to the end of the text or the stop character; what does not fit the target is skipped.
const char* scanText(const ArgList::Slot& slot, const char* text, char stop) {
    char* target = static_cast<char*>(slot.target);
    std::size_t stored = 0;
    for (; *text != 0 && (stop == 0 || *text != stop); ++text) {
        if (stored + 1 < slot.capacity) target[stored++] = *text;
    }
    target[stored] = 0;
    return text;
}

bool fits(char conversion, Kind kind) {
    switch (conversion) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
        return kind == Kind::IntTarget || kind == Kind::UnsignedTarget;
    case 'f':
        return kind == Kind::FloatTarget || kind == Kind::DoubleTarget;
    default:
        return kind == Kind::TextTarget;
    }
}

// Runs one conversion into its target; returns where the text goes on.
const char* scanInto(char conversion, const ArgList::Slot& slot, const char* text, char stop) {
    switch (conversion) {
    case 'd':
        return scanSigned(slot, text);
    case 'u':
        return scanUnsigned(slot, text);
    case 'x':
    case 'X':
        return scanHex(slot, text);
    case 'f':
        return scanFloat(slot, text);
    case 's':
        return scanText(slot, text, stop);
    default:
        *static_cast<char*>(slot.target) = *text;
        return text;
    }
}

const ArgList::Slot& nextTarget(ArgList& args) {
    const ArgList::Slot* slot = args.next();
    if (slot == nullptr) throw "Error in getNextPtr";
    return *slot;
}

} // namespace

int SScanfv(const char* format, const char* text, AM_STD::ArgList args) {
    if (format == nullptr || text == nullptr) return 0;
    format = skipBlanks(format);
    text = skipBlanks(text);
    int count = 0;
    while (*text != 0 && *format != 0) {
        if (*format != '%') {
            ++format;
            ++text;
            continue;
        }
        text = skipBlanks(text);
        const char conversion = format[1];
        if (conversion == 0) return count;
        const char stop = format[2];
        switch (conversion) {
        case 'd':
        case 'u':
        case 'x':
        case 'X':
        case 'f':
        case 's':
        case 'c': {
            const ArgList::Slot& slot = nextTarget(args);
            if (slot.target == nullptr || !fits(conversion, slot.kind)) break;
            text = scanInto(conversion, slot, text, stop);
            ++count;
            break;
        }
        case 'S':
            AM_STD::debugPrint("percent-S not supported in SScanf!");
            nextTarget(args);
            while (*text != 0 && *text != stop)
                ++text;
            break;
        default:
            break;
        }
        if (*text == 0) return count;
        format += 2;
    }
    return count;
}
