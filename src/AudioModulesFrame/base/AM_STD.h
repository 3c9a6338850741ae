#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "AudioModulesFrame/base/AM_ArgList.h"

// The framework's own number-to-text helpers, printf-like formatter and scanf-like reader. They give the
// same text on every system, whatever the C locale says: '.' is the decimal separator, "%f" writes two
// decimals, "%.Nf" writes N, and the fraction beyond the last decimal is rounded half to even, except
// that "%.0f" cuts it off. [any thread] Nothing here allocates.
//
// Conversions of the formatter:
//   %d  integer, "-" for negative values        %u  unsigned decimal
//   %x  lower-case hexadecimal                   %X  upper-case hexadecimal
//   %c  one character (the low byte)             %s  text; a null pointer writes NULL
//   %S  an AM_String* as UTF-8                   %m %M  note name and octave of a note number (60: C5)
//   %f  two decimals                             %.Nf N decimals (N at most kMaxDecimals)
//   %%  a '%'
// There are no widths, flags or length modifiers: every integer type goes with %d, %u, %x or %X, and a
// pointer with %x or %X prints its address. An argument of the wrong kind (a text for %d, a number for
// %s) writes "[?]".

// Number to text. Each writes into dst without a terminating zero and returns the characters written;
// at most kMaxNumberText characters.
int ItoA(char* dst, std::int64_t value, int minDigits); // minDigits: leading zeros, at most 20 digits
int UtoA(char* dst, std::uint64_t value);
int ItoX(char* dst, std::uint64_t value); // upper-case hexadecimal, no leading zeros, "0" for zero
// Decimal text with `decimals` digits after the point (0: the fraction is cut without rounding). NaN
// writes "NaN", infinities "inf" and "-inf"; magnitudes of 2^64 and above use an exponent ("1.50e+20").
int DtoA(char* dst, double value, int decimals);

// Reads the framework's scan formats: %d, %u, %x, %X, %f (accepting ',' as well as '.'), %s, %c. A
// blank or other ordinary character in the format skips one text character without comparing it.
// Returns the number of conversions run, also those that found nothing to read (their targets stay
// unchanged). %s copies up to the format character that follows it, never more than the target array
// holds (including the terminating zero). %f reads any number of digits to the nearest float or double; a
// number beyond the target's range leaves the target unchanged. A null target pointer is skipped. A
// conversion without a target throws the `const char*` "Error in getNextPtr". [any thread]
int SScanfv(const char* format, const char* text, AM_STD::ArgList args);

template <class... Args> int SScanf(const char* text, const char* format, Args&&... args) {
    return SScanfv(format, text, AM_STD::ArgList::targets(args...));
}

namespace AM_STD {

constexpr int kMaxDecimals = 30;
constexpr int kMaxNumberText = 64;

// Hexadecimal digits at the start of text (no prefix); the value goes to out only when at least one digit
// was read. Returns the number of digits; beyond eight, older digits are shifted out of the 32 bits.
int parseHex(const char* text, int* out);

// Copies what fits of `text` into a field of N bytes, always terminated.
template <std::size_t N> void copyCut(char (&target)[N], const char* text) {
    const std::size_t length = ::strnlen(text, N - 1);
    std::memcpy(target, text, length);
    target[length] = '\0';
}

// Formats into target and adds a terminating zero; returns the characters written without the zero.
// Without a capacity the caller guarantees room for the longest result; with one, the text is cut to
// capacity - 1 characters. A null target or format is logged and gives 0. A conversion without an
// argument throws the `const char*` "Error in getNextInt", "Error in getNextDouble" or "Error in getNextPtr".
int sprintv(char* target, const char* format, ArgList args);
int sprintv(char* target, std::size_t capacity, const char* format, ArgList args);

// printf into a buffer. A char array as target bounds the text by the array's size; a plain pointer is
// written without a limit.
template <class Target, class... Args> int sprintf(Target&& target, const char* format, const Args&... args) {
    using T = std::remove_reference_t<Target>;
    if constexpr (std::is_bounded_array_v<T>) {
        static_assert(std::is_same_v<std::remove_extent_t<T>, char>, "the target is a char array");
        if (format == nullptr) return sprintv(target, std::extent_v<T>, format, ArgList());
        return sprintv(target, std::extent_v<T>, format, ArgList::values(args...));
    } else {
        static_assert(std::is_convertible_v<Target, char*>, "the target is a char buffer");
        if (target == nullptr || format == nullptr) return sprintv(target, format, ArgList());
        return sprintv(target, format, ArgList::values(args...));
    }
}

// The same operation for callers that never pass null.
template <class Target, class... Args>
int sprintfUnchecked(Target&& target, const char* format, const Args&... args) {
    return AM_STD::sprintf(std::forward<Target>(target), format, args...);
}

namespace detail {

// Where the shared conversion code writes. put() takes ordinary characters one by one; putWhole() a
// number's text, which the log keeps in one piece.
class TextSink {
public:
    virtual void put(char c) = 0;
    virtual void putWhole(const char* text, int length) = 0;

protected:
    ~TextSink() = default;
};

// The two users of the conversion code: the formatter throws for a missing argument and copies an
// unknown conversion character; the log writes "[?]" for a missing argument, drops an unknown conversion
// with the character after it, checks floating-point values and knows %v and %R.
enum class Dialect { Format, Log };

void formatText(TextSink& sink, const char* format, ArgList& args, Dialect dialect);

} // namespace detail
} // namespace AM_STD
