/*
 * Formats text for both the string formatter and the debug log, and converts numbers to and from
 * text. sprintv wraps the target in a BufferSink and calls formatText, where a Conversions object
 * walks the format, takes arguments from the ArgList in order and sends characters to the sink.
 * The dialect decides how missing arguments and unknown conversions are treated. The number
 * writers below the sink add no terminating zero and return the length, so callers can append
 * piece by piece.
 */
#include "AudioModulesFrame/base/AM_STD.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_String.h"

namespace {

using AM_STD::ArgList;
using AM_STD::detail::Dialect;
using AM_STD::detail::TextSink;
using Kind = ArgList::Kind;

constexpr double kPowersOfTen[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0, 10000000.0};
// Must not exceed the last index of kPowersOfTen; a chunk of seven digits also fits easily in an
// int.
constexpr int kDecimalChunk = 7;
// The largest 64-bit unsigned value, 18446744073709551615, has 20 digits.
constexpr int kMaxIntegerDigits = 20;
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr int kMaxWideUnits = 10000;
constexpr char kUnknown[] = "[?]";
constexpr const char* kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

int copyText(char* dst, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    std::memcpy(dst, text, static_cast<std::size_t>(length));
    return length;
}

// Digits come out lowest first and are then reversed: 31 yields 'f', '1' and is written as "1f".
// The do loop makes zero write "0", and 16 places hold all the nibbles of 64 bits.
int writeHex(char* dst, std::uint64_t value, const char* digits) {
    char reversed[16];
    int count = 0;
    do {
        reversed[count++] = digits[value & 15];
        value >>= 4;
    } while (value != 0);
    for (int i = 0; i < count; ++i)
        dst[i] = reversed[count - 1 - i];
    return count;
}

// Adds one to the last digit of work[0, length), carrying through '9's and across the point.
void roundUpLastDigit(char* work, int length) {
    // "09.99" becomes "10.00". The caller's leading guard digit '0' stops the carry at the latest,
    // so the text never needs to grow.
    for (int i = length - 1; i >= 0; --i) {
        if (work[i] == '.') continue;
        if (work[i] != '9') {
            ++work[i];
            return;
        }
        work[i] = '0';
    }
}

// The decimals of a fraction in [0, 1), written in chunks of at most seven digits; returns the remaining
// fraction in units of the last digit.
double writeDecimals(char* work, int& length, double fraction, int decimals) {
    for (int left = decimals; left > 0;) {
        const int chunk = std::min(left, kDecimalChunk);
        fraction *= kPowersOfTen[chunk];
        // Rounding in the product can reach the next power; the excess then rounds the last digit up.
        const int digits = std::min(static_cast<int>(fraction), static_cast<int>(kPowersOfTen[chunk]) - 1);
        // The chunk size as minimum width keeps leading zeros: 0.0625 with four decimals gives
        // 625, written as "0625".
        length += ItoA(work + length, digits, chunk);
        fraction -= digits;
        left -= chunk;
    }
    return fraction;
}

// The integer value of an integer or pointer argument, as the bits an unsigned conversion shows.
bool integerBits(const ArgList::Slot& slot, std::uint64_t& bits) {
    switch (slot.kind) {
    case Kind::Signed:
        bits = static_cast<std::uint64_t>(slot.i);
        // A negative value narrower than 8 bytes shows as 32 bits: an int of -1 gives 4294967295
        // or "ffffffff", not the 64-bit pattern left by the sign extension.
        if (slot.width < 8) bits &= 0xFFFFFFFFu;
        return true;
    case Kind::Unsigned:
        bits = slot.u;
        return true;
    case Kind::Text:
    case Kind::Floats:
    case Kind::WideText:
    case Kind::Pointer:
        bits = reinterpret_cast<std::uintptr_t>(slot.pointer);
        return true;
    default:
        return false;
    }
}

bool floatingValue(const ArgList::Slot& slot, double& value) {
    switch (slot.kind) {
    case Kind::Double:
        value = slot.d;
        return true;
    // Integers are accepted too, so "%f" works with an int argument. Pointers are refused and end
    // up as "[?]".
    case Kind::Signed:
        value = static_cast<double>(slot.i);
        return true;
    case Kind::Unsigned:
        value = static_cast<double>(slot.u);
        return true;
    default:
        return false;
    }
}

bool isPointerKind(Kind kind) {
    return kind == Kind::Text || kind == Kind::Floats || kind == Kind::WideText || kind == Kind::Pointer;
}

float toFloat(double value) {
    // Casting a finite double beyond the float range is undefined behaviour, so such a value is
    // turned into an infinity by hand. NaN and real infinities pass through the cast.
    if (std::isfinite(value) && std::fabs(value) > 3.4028234663852886e38)
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}

// Walks one format for the formatter or the log; see AM_STD.h and AM_Debug.h for the conversions.
class Conversions {
public:
    Conversions(TextSink& sink, ArgList& args, Dialect dialect) : sink(sink), args(args), dialect(dialect) {}

    void run(const char* format) {
        // convert returns the place to continue, which may be the terminator itself, so it must
        // never return a position beyond it.
        for (const char* at = format; *at != 0;) {
            if (*at != '%') {
                sink.put(*at++);
                continue;
            }
            at = convert(at + 1);
        }
    }

private:
    // Handles the conversion whose character is at `at`; returns where the ordinary text goes on.
    const char* convert(const char* at) {
        const char c = *at;
        switch (c) {
        case 0:
            // A lone '%' at the end writes nothing; staying on the terminator ends the loop in
            // run.
            return at;
        case '%':
            sink.put('%');
            return at + 1;
        case 'd':
        case 'u':
        case 'x':
        case 'X':
        case 'c':
        case 'm':
        case 'M':
            integer(c);
            return at + 1;
        case 's':
            text();
            return at + 1;
        case 'S':
            wideText();
            return at + 1;
        case 'f':
            floating(2);
            return at + 1;
        case '.':
            return precision(at + 1);
        case 'v':
        case 'R':
            if (dialect == Dialect::Log) {
                floats(c == 'R');
                return at + 1;
            }
            break;
        default:
            break;
        }
        // The formatter drops only the '%', so "%qab" gives "qab", while the log gives "b". %v and
        // %R also land here in the formatter, as plain letters.
        if (dialect == Dialect::Format) {
            sink.put(c);
            return at + 1;
        }
        // Skipping two characters would step over the terminator when the unknown character is the
        // last one.
        return at[1] == 0 ? at + 1 : at + 2;
    }

    // The next argument; null when none is left (the log then writes "[?]", the formatter throws).
    const ArgList::Slot* next(const char* missing) {
        const ArgList::Slot* slot = args.next();
        if (slot != nullptr) return slot;
        // The exception is the `const char*` text itself, so a handler for std::exception does not
        // catch it.
        if (dialect == Dialect::Format) throw missing;
        unknown();
        return nullptr;
    }

    void unknown() { sink.putWhole(kUnknown, 3); }

    void integer(char c) {
        const ArgList::Slot* slot = next("Error in getNextInt");
        if (slot == nullptr) return;
        std::uint64_t bits;
        if (!integerBits(*slot, bits)) return unknown();
        char out[AM_STD::kMaxNumberText];
        int length;
        switch (c) {
        case 'd':
            // Only a signed argument can show a minus sign. Unsigned values and addresses go
            // through their bits.
            length = slot->kind == Kind::Signed ? ItoA(out, slot->i, 0) : UtoA(out, bits);
            break;
        case 'u':
            length = UtoA(out, bits);
            break;
        case 'x':
            length = writeHex(out, bits, "0123456789abcdef");
            break;
        case 'X':
            length = ItoX(out, bits);
            break;
        case 'c':
            // Only the low byte is used, and it goes out directly because no digits are built in
            // `out`.
            sink.put(static_cast<char>(bits & 0xFF));
            return;
        default:
            length = noteName(out, slot->kind == Kind::Signed ? slot->i : static_cast<std::int64_t>(bits));
            break;
        }
        sink.putWhole(out, length);
    }

    // Note name of n modulo 12 and the octave n / 12, both rounded toward minus infinity.
    static int noteName(char* out, std::int64_t note) {
        std::int64_t octave = note / 12;
        std::int64_t step = note % 12;
        // Division truncates toward zero, so negative remainders are moved up one octave: -1 gives
        // octave 0 and step -1, corrected to step 11 and octave -1, written "B-1". Note 60 gives
        // "C5".
        if (step < 0) {
            step += 12;
            --octave;
        }
        const int length = copyText(out, kNoteNames[step]);
        return length + ItoA(out + length, octave, 0);
    }

    void text() {
        const ArgList::Slot* slot = next("Error in getNextPtr");
        if (slot == nullptr) return;
        // Null is tested before the kind, so a null pointer of whatever kind prints "NULL". The
        // kind test after it keeps an integer or foreign pointer from being read as text.
        if (isPointerKind(slot->kind) && slot->pointer == nullptr) return putText("NULL");
        if (slot->kind != Kind::Text) return unknown();
        putText(slot->text());
    }

    void putText(const char* text) {
        while (*text != 0)
            sink.put(*text++);
    }

    // An AM_String as UTF-8, nothing when it is empty or longer than 10000 units. A string without a
    // buffer is an assertion failure for the formatter and "[?]" in the log, which never throws.
    void wideText() {
        const ArgList::Slot* slot = next("Error in getNextPtr");
        if (slot == nullptr) return;
        if (isPointerKind(slot->kind) && slot->pointer == nullptr) return putText("NULL");
        if (slot->kind != Kind::WideText) return unknown();
        if (slot->wide()->text() == nullptr) {
            if (dialect == Dialect::Format) slot->wide()->checkValid();
            return unknown();
        }
        const std::size_t units = slot->wide()->length();
        // The argument has already been taken, so the conversions that follow still get their own
        // arguments.
        if (units > kMaxWideUnits) return;
        for (std::size_t at = 0; at < units;) {
            char32_t codePoint;
            // The decoder is told how many units are left, so a surrogate at the end has no
            // partner to read beyond the string. The position moves on by the number of units it
            // reports.
            at += static_cast<std::size_t>(
                AM_STD::decodeUTF16(slot->wide()->text() + at, units - at, codePoint));
            char bytes[4];
            const int count = AM_STD::encodeUTF8(codePoint, bytes);
            for (int i = 0; i < count; ++i)
                sink.put(bytes[i]);
        }
    }

    // "%." followed by an optional '-', digits and 'f'. A rejected one writes nothing, takes no argument
    // and lets the text go on after the digits.
    const char* precision(const char* at) {
        const bool negative = *at == '-';
        if (negative) ++at;
        int decimals = 0;
        int digits = 0;
        for (; *at >= '0' && *at <= '9'; ++at, ++digits)
            decimals = std::min(decimals * 10 + (*at - '0'), AM_STD::kMaxDecimals);
        // A minus sign is accepted only before zero, as in "%.-0f". With "%.2d" the result is the
        // text "d", and the argument stays for the next conversion.
        if (digits == 0 || (negative && decimals != 0) || *at != 'f') {
            std::fputs("format mismatch error\n", stdout);
            return at;
        }
        floating(decimals);
        return at + 1;
    }

    void floating(int decimals) {
        const ArgList::Slot* slot = next("Error in getNextDouble");
        if (slot == nullptr) return;
        double value;
        if (!floatingValue(*slot, value)) return unknown();
        // The log classifies the value as a 32-bit float first. The formatter goes straight to
        // DtoA, which writes "NaN" and "inf" itself and keeps the sign of an infinity.
        if (dialect == Dialect::Log) return putCheckedNumber(value, decimals, "printfdouble");
        char out[AM_STD::kMaxNumberText];
        sink.putWhole(out, DtoA(out, value, decimals));
    }

    // The log's view of a floating-point value: "inf" and "NaN" for the non-finite float classes.
    void putCheckedNumber(double value, int decimals, const char* checkName) {
        // The check name makes test_Float log a message of its own about an odd value. An infinity
        // prints without its sign; class 3, a large value, is still written as a number.
        switch (AM_STD::test_Float(checkName, toFloat(value))) {
        case 1:
            return sink.putWhole("inf", 3);
        case 2:
            return sink.putWhole("NaN", 3);
        default: {
            char out[AM_STD::kMaxNumberText];
            sink.putWhole(out, DtoA(out, value, decimals));
        }
        }
    }

    // %v: four floats separated by blanks. %R: the same in brackets, separated by ", "; "[NULL]" for null.
    void floats(bool bracketed) {
        const ArgList::Slot* slot = next("Error in getNextPtr");
        if (slot == nullptr) return;
        if (isPointerKind(slot->kind) && slot->pointer == nullptr)
            return bracketed ? sink.putWhole("[NULL]", 6) : sink.putWhole("NULL", 4);
        if (slot->kind != Kind::Floats) return unknown();
        if (bracketed) sink.putWhole("[", 1);
        for (int i = 0; i < 4; ++i) {
            if (i > 0) bracketed ? sink.putWhole(", ", 2) : sink.putWhole(" ", 1);
            // Each element is classified by itself, so one NaN does not hide the other three
            // values.
            putCheckedNumber(slot->floats()[i], 2, "logging");
        }
        if (bracketed) sink.putWhole("]", 1);
    }

    TextSink& sink;
    // Refers to the caller's argument list, so every argument taken here also advances the
    // caller's position.
    ArgList& args;
    const Dialect dialect;
};

// The formatter's target: a buffer with or without a limit.
class BufferSink final : public TextSink {
public:
    // The capacity must be at least 1, since 0 would wrap to a huge room; sprintv returns before
    // that. One place is reserved for the terminator.
    BufferSink(char* target, std::size_t capacity) : target(target), room(capacity - 1) {}

    void put(char c) override {
        // Characters beyond the room are dropped silently, so a number can be cut in the middle.
        if (length < room) target[length++] = c;
    }
    void putWhole(const char* text, int count) override {
        for (int i = 0; i < count; ++i)
            put(text[i]);
    }
    int finish() {
        // The length never exceeds capacity - 1, so the terminator fits. The result counts the
        // characters stored, not those a larger buffer would have received.
        target[length] = 0;
        return static_cast<int>(length);
    }

private:
    char* const target;
    const std::size_t room;
    std::size_t length = 0;
};

} // namespace

// Writes the sign, then at least minDigits digits padded with zeros, so 5 with three digits gives
// "005" and -5 gives "-005". The padding stops at 20 digits, the size of the local buffer.
int ItoA(char* dst, std::int64_t value, int minDigits) {
    int length = 0;
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        dst[length++] = '-';
        // Negating the unsigned copy also works for the smallest 64-bit value, whose magnitude
        // does not fit the signed type.
        magnitude = 0 - magnitude;
    }
    char reversed[kMaxIntegerDigits];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (const int wanted = std::min(minDigits, kMaxIntegerDigits); count < wanted;)
        reversed[count++] = '0';
    while (count > 0)
        dst[length++] = reversed[--count];
    return length;
}

int UtoA(char* dst, std::uint64_t value) {
    char reversed[kMaxIntegerDigits];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i)
        dst[i] = reversed[count - 1 - i];
    return count;
}

int ItoX(char* dst, std::uint64_t value) {
    return writeHex(dst, value, "0123456789ABCDEF");
}

// Writes sign, integer part and decimals in fixed notation, rounding on the digits already
// written. The sign comes first, so -0.001 with two decimals gives "-0.00", while negative zero
// itself gets no sign.
int DtoA(char* dst, double value, int decimals) {
    if (std::isnan(value)) return copyText(dst, "NaN");
    int length = 0;
    if (value < 0) {
        dst[length++] = '-';
        value = -value;
    }
    if (std::isinf(value)) return length + copyText(dst + length, "inf");
    decimals = std::clamp(decimals, 0, AM_STD::kMaxDecimals);
    // From 2^64 on, the conversion to an unsigned 64-bit integer below would be undefined, so such
    // values use exponent notation: 1e20 with two decimals gives "1.00e+20".
    if (value >= kTwoTo64) {
        const auto result =
            fmt::format_to_n(dst + length, AM_STD::kMaxNumberText - 1 - length, "{:.{}e}", value, decimals);
        return length + static_cast<int>(result.size);
    }
    // The work text starts with a guard digit '0' that a carry out of the integer part turns into '1'.
    char work[AM_STD::kMaxNumberText];
    int workLength = 0;
    work[workLength++] = '0';
    const std::uint64_t whole = static_cast<std::uint64_t>(value);
    workLength += UtoA(work + workLength, whole);
    // Rounding happens only together with decimals; with none, the integer part is written as it
    // is, so 2.9 gives "2".
    if (decimals > 0) {
        work[workLength++] = '.';
        const double rest = writeDecimals(work, workLength, value - static_cast<double>(whole), decimals);
        const bool lastOdd = (work[workLength - 1] - '0') % 2 == 1;
        // Exact halves go to the even digit: 0.125 with two decimals leaves 12 and a rest of 0.5
        // and stays "0.12", while 0.375 leaves 37 and becomes "0.38".
        if (rest > 0.5 || (rest == 0.5 && lastOdd)) roundUpLastDigit(work, workLength);
    }
    // The guard digit is left out unless a carry reached it: 9.996 with two decimals is first
    // "09.99", then "10.00", and all of it is copied.
    const int skip = work[0] == '0' ? 1 : 0;
    std::memcpy(dst + length, work + skip, static_cast<std::size_t>(workLength - skip));
    return length + workLength - skip;
}

namespace AM_STD {

// Reads hex digits up to the first other character and returns how many there were. A "0x" prefix
// is not understood: "0x1F" stops after the first '0' and returns 1.
int parseHex(const char* text, int* out) {
    std::uint32_t value = 0;
    int digits = 0;
    for (;; ++text, ++digits) {
        const char c = *text;
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            break;
        // Beyond eight digits the oldest ones are shifted out, so "123456789" leaves 0x23456789
        // while the returned count is 9.
        value = (value << 4) | digit;
    }
    // Without a digit *out keeps its value, so a caller can preset a default.
    if (digits > 0) *out = static_cast<int>(value);
    return digits;
}

int sprintv(char* target, const char* format, ArgList args) {
    // The largest size_t stands for no limit; the caller must supply a target that holds the whole
    // result and its terminator.
    return sprintv(target, static_cast<std::size_t>(-1), format, args);
}

int sprintv(char* target, std::size_t capacity, const char* format, ArgList args) {
    if (target == nullptr) {
        debugPrint("AM_STD::sprintv target NULL");
        return 0;
    }
    if (format == nullptr) {
        debugPrint("AM_STD::sprintv format NULL");
        return 0;
    }
    // There is no room even for a terminator, so nothing is written.
    if (capacity == 0) return 0;
    BufferSink sink(target, capacity);
    // A missing argument throws out of this call, and finish then does not run, so the target is
    // left without a terminator.
    detail::formatText(sink, format, args, detail::Dialect::Format);
    return sink.finish();
}

namespace detail {

void formatText(TextSink& sink, const char* format, ArgList& args, Dialect dialect) {
    Conversions(sink, args, dialect).run(format);
}

} // namespace detail
} // namespace AM_STD
