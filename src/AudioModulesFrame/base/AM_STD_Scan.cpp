#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

using AM_STD::ArgList;
using Kind = ArgList::Kind;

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

// Significant digits kept of a scanned number. A float or double lies nearest to a decimal text exactly
// when it lies nearest to the text's first 780 significant digits followed by one more non-zero digit for
// anything non-zero cut off (no halfway point between two doubles has more digits), so longer texts are
// read as that.
constexpr int kKeptDigits = 780;
// Beyond 10^400 no double exists, below 10^-400 every one rounds to zero: decimal points further out are
// not counted on (a file may hold any number of digits).
constexpr long long kPointLimit = 400;

// A decimal number as its significant digits (leading zeros dropped) and the place of its point:
// value = 0.digits x 10^point.
struct DecimalDigits {
    char digits[kKeptDigits + 1];
    int count = 0;
    bool cutNonZero = false; // a non-zero digit beyond those kept
    long long point = 0;

    void add(char digit) {
        if (count == 0 && digit == '0') return;
        if (count < kKeptDigits)
            digits[count++] = digit;
        else
            cutNonZero = cutNonZero || digit != '0';
    }
};

// The nearest T to a decimal number; false when it lies beyond T's range.
template <class T> bool nearestValue(DecimalDigits& number, bool negative, T& value) {
    const T zero = negative ? -T{0} : T{0};
    if (number.count == 0 || number.point < -kPointLimit) {
        value = zero;
        return true;
    }
    if (number.point > kPointLimit) return false;
    if (number.cutNonZero) number.digits[number.count++] = '1';
    char text[kKeptDigits + 32];
    std::memcpy(text, number.digits, static_cast<std::size_t>(number.count));
    const int length = number.count + std::snprintf(text + number.count, sizeof text - number.count, "e%lld",
                                                    number.point - number.count);
    T magnitude{};
    const std::from_chars_result result = std::from_chars(text, text + length, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        if (number.point > 0) return false;
        magnitude = T{0};
    } else if (result.ec != std::errc{}) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

template <class T> void storeNearest(void* target, DecimalDigits& number, bool negative) {
    T value{};
    if (nearestValue(number, negative, value)) *static_cast<T*>(target) = value;
}

// An optional '-', digits, and a '.' or ',' with more digits; no exponent, no '+'. Any number of digits
// gives the nearest float or double; a number beyond the target's range leaves the target unchanged.
const char* scanFloat(const ArgList::Slot& slot, const char* text) {
    const char* start = text;
    const bool negative = *text == '-';
    if (negative) ++text;
    DecimalDigits number;
    for (; isDigit(*text); ++text) {
        number.add(*text);
        if (number.count > 0 && number.point <= kPointLimit) ++number.point;
    }
    if (*text == '.' || *text == ',') {
        for (++text; isDigit(*text); ++text) {
            number.add(*text);
            if (number.count == 0 && number.point >= -kPointLimit) --number.point;
        }
    }
    if (text == start) return text;
    if (slot.kind == Kind::FloatTarget)
        storeNearest<float>(slot.target, number, negative);
    else
        storeNearest<double>(slot.target, number, negative);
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
