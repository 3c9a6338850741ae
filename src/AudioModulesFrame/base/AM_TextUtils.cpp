/*
 * Works on narrow text byte by byte, with the UTF-8 libraries called in only for shortening. The
 * two unescape functions differ in where they write and in how they treat unknown escapes, but
 * both leave the known ones to `unescapeOne`, handing it an output callable and a `lineEscape`
 * variable that must live for the whole text. `toUTF8` maps high bytes through the tables and lets
 * `encodeUTF8` write them. Nothing is kept between calls.
 */
#include "AudioModulesFrame/base/AM_TextUtils.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <utf8.h>
#include <utf8proc.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_String.h"

namespace AM_STD {
namespace {

constexpr std::size_t kMaxExtension = 30;

// The code points of the bytes 0x80 to 0xFF; 0 drops the byte.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0020, 0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,
};

// Expects a byte from 0x80 up, since the table index is the byte minus 0x80. Every encoding but
// Mac Roman is read as Windows-1252 here, so the caller has to sort out the others first.
char16_t codePointOf(int encoding, std::uint8_t byte) {
    if (encoding == kEncodingMacRoman) return kMacRoman[byte - 0x80];
    if (byte < 0xA0) return kWindows1252High[byte - 0x80];
    return byte; // 0xA0 to 0xFF are Latin-1
}

bool isBlankOrNewline(char c, bool newlines) {
    return c == ' ' || c == '\t' || (newlines && (c == '\r' || c == '\n'));
}

// The character an escape stands for, 0 when the escape is not one of the simple ones.
char simpleEscape(char c) {
    switch (c) {
    case '"':
    case '\'':
    case '\\':
    case '/':
        return c;
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// Writes the text of one escape and returns false when it is none of the known ones. An escaped r or n
// writes CR LF, unless it completes a pair with the escape before it.
template <class Out> bool unescapeOne(char c, char& lineEscape, Out&& out) {
    if (c == 'n' || c == 'r') {
        // `lineEscape` holds the line escape just written, or 0. In \r\n the r writes CR LF and
        // the n, being different, only completes the pair; \n\n writes two line ends. Clearing it
        // after a pair lets a third escape start a new line end.
        if (lineEscape != 0 && lineEscape != c) {
            lineEscape = 0;
            return true;
        }
        out('\r');
        out('\n');
        lineEscape = c;
        return true;
    }
    // Any other escape, known or not, breaks up a pair, so a following r or n writes its own CR
    // LF.
    lineEscape = 0;
    const char plain = simpleEscape(c);
    if (plain == 0) return false;
    out(plain);
    return true;
}

} // namespace

std::string escapeString(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    char previous = 0;
    for (const char c : text) {
        // An escaped slash after a star: a value never ends the comment it is written in.
        if (c == '/' && previous == '*') result += '\\';
        // Remembers the source character, not what was written for it, so the star test above
        // looks at the original text.
        previous = c;
        switch (c) {
        case '\t':
            result += "\\t";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '"':
        case '\'':
        case '\\':
            result += '\\';
            result += c;
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Writing into the text being read works because output never overtakes input: an escape takes two
// bytes and writes at most two, and anything else is copied one for one.
void unescapeInPlace(char* text) {
    char* out = text;
    char lineEscape = 0;
    const char* in = text;
    while (*in != 0) {
        // A backslash right before the terminating zero is copied as it is; taking it as an escape
        // would step over the zero.
        if (in[0] != '\\' || in[1] == 0) {
            *out++ = *in++;
            lineEscape = 0;
            continue;
        }
        // On an unknown escape nothing has been written yet, so the backslash alone is copied
        // below and the next turn reads the character after it.
        if (unescapeOne(in[1], lineEscape, [&](char c) { *out++ = c; })) {
            in += 2;
            continue;
        }
        *out++ = *in++;
    }
    *out = 0;
}

std::string unescapeToString(const char* data, std::size_t length) {
    std::string result;
    // Never longer than the escaped text: one allocation instead of one each time the text outgrows it.
    result.reserve(length);
    char lineEscape = 0;
    for (std::size_t at = 0; at < length && data[at] != 0; ++at) {
        // The test against `length` comes before `data[at + 1]` is read, so a counted text without
        // a zero is not read past its end.
        if (data[at] != '\\' || at + 1 == length || data[at + 1] == 0) {
            result += data[at];
            lineEscape = 0;
            continue;
        }
        if (!unescapeOne(data[at + 1], lineEscape, [&](char c) { result += c; })) result += '\\';
        ++at;
    }
    return result;
}

int findString(const char* needle, const char* text) {
    // A null argument also gives -1.
    if (needle == nullptr || text == nullptr || *needle == 0) return -1;
    const char* found = std::strstr(text, needle);
    return found != nullptr ? static_cast<int>(found - text) : -1;
}

char toUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void stripExtension(char* fileName, const char* extensionList) {
    const std::size_t nameLength = std::strlen(fileName);
    for (const char* entry = extensionList; *entry != 0;) {
        // The entry runs to the next comma or to the end of the list, so the last one needs no
        // comma after it.
        const std::size_t entryLength = std::strcspn(entry, ",");
        // Of a longer entry only the first 30 characters are compared, with the last 30 of the
        // name.
        const std::size_t compared = std::min(entryLength, kMaxExtension);
        // Skips empty entries and keeps the index of the dot from falling below 0. For "a.wav" and
        // the entry "wav" the dot is expected at 5 - 3 - 1 = 1.
        if (compared > 0 && nameLength > compared) {
            char* dot = fileName + (nameLength - compared - 1);
            if (*dot == '.' && std::strncmp(dot + 1, entry, compared) == 0) {
                *dot = 0;
                return;
            }
        }
        entry += entryLength;
        if (*entry == ',') ++entry;
    }
}

std::string trimWhitespace(const std::string& text, bool newlines) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlankOrNewline(text[begin], newlines))
        ++begin;
    // Stops at `begin`, so a text of blanks only gives an empty result.
    while (end > begin && isBlankOrNewline(text[end - 1], newlines))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> trimAll(const std::vector<std::string>& texts, bool dropEmpty, bool newlines) {
    std::vector<std::string> result;
    for (const std::string& text : texts) {
        std::string trimmed = trimWhitespace(text, newlines);
        // Emptiness is tested after trimming, so `dropEmpty` also removes texts that held only
        // blanks.
        if (!trimmed.empty() || !dropEmpty) result.push_back(std::move(trimmed));
    }
    return result;
}

std::vector<std::string> split(const std::string& text, char delimiter, char escape, bool dropEmpty) {
    std::vector<std::string> pieces;
    auto addPiece = [&](std::size_t begin, std::size_t end) {
        if (end > begin || !dropEmpty) pieces.push_back(text.substr(begin, end - begin));
    };
    std::size_t pieceStart = 0;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == delimiter && !escaped) {
            addPiece(pieceStart, at);
            pieceStart = at + 1;
        }
        // Each escape character flips the state and any other character clears it. With a
        // backslash as escape and a comma as delimiter, a\,b,c gives a\,b and c, while after two
        // backslashes the comma splits again.
        escaped = c == escape ? !escaped : false;
    }
    // The rest after the last delimiter is a piece too: an empty text gives one empty piece,
    // unless `dropEmpty` is set.
    addPiece(pieceStart, text.size());
    return pieces;
}

int decodeUTF8Char(const std::uint8_t* text, int* numBytes) {
    const std::uint8_t lead = text[0];
    int length = 1;
    int value = lead;
    if (lead >= 0xC0 && lead <= 0xF7) {
        length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4
        // bytes. E2 82 AC starts with 2, then becomes 0x82 and finally 0x20AC.
        value = lead & (0x7F >> length);
    } else if (lead >= 0x80) {
        // Such a byte is taken alone and its own value is returned.
        debugPrint("not a UTF-8 character");
    }
    // At least one byte is taken, even for a zero byte, so a caller that advances by `numBytes`
    // has to test for the end itself.
    int taken = 1;
    for (; taken < length && text[taken] != 0; ++taken) {
        // A wrong continuation byte is logged but still taken, with its low six bits.
        if ((text[taken] & 0xC0) != 0x80) debugPrint("not a UTF-8 string");
        value = (value << 6) | (text[taken] & 0x3F);
    }
    if (taken < length || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        debugPrint("not a UTF-8 string");
    *numBytes = taken;
    return value;
}

std::string truncateUTF8(const char* text, std::size_t maxBytes) {
    const std::size_t length = std::strlen(text);
    // Checked up front because `utf8::next` below throws on invalid input.
    if (!utf8::is_valid(text, text + length)) return {};
    // utf8proc allocates its result with `malloc`, hence `free` as the deleter.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> decomposed(
        utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(text)), &std::free);
    if (decomposed == nullptr) return {};
    const std::string normal(reinterpret_cast<const char*>(decomposed.get()));
    // Strictly shorter, so the result and a terminating zero fit in `maxBytes` bytes. The size
    // that counts is that of the decomposed text, which can be longer than the input.
    if (normal.size() < maxBytes) return normal;
    // Stays 0 when the first cluster already reaches the limit; the result is then empty.
    std::size_t cut = 0;
    // Carried from pair to pair, as some cluster boundaries depend on more than two neighbouring
    // code points.
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;
    for (auto at = normal.begin(); at != normal.end();) {
        const std::size_t position = static_cast<std::size_t>(at - normal.begin());
        if (position >= maxBytes) break;
        const auto codePoint = static_cast<utf8proc_int32_t>(utf8::next(at, normal.end()));
        // Moves the cut to the start of `codePoint` when a new cluster begins there. With
        // `maxBytes` 4, an a, an e with a combining acute and a b start at 0, 1, 2 and 4: the cut
        // goes to 1, the accent at 2 does not move it, and 4 ends the loop, leaving "a".
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codePoint, &state)) cut = position;
        previous = codePoint;
    }
    return normal.substr(0, cut);
}

std::string toUTF8(int encoding, const char* data, std::size_t length) {
    if (encoding != kEncodingMacRoman && encoding != kEncodingWindows1252) return std::string(data, length);
    std::string result;
    result.reserve(length);
    for (std::size_t at = 0; at < length; ++at) {
        // Made unsigned first: where `char` is signed, a high byte would be negative and pass the
        // ASCII test below.
        const auto byte = static_cast<std::uint8_t>(data[at]);
        if (byte < 0x80) {
            result += static_cast<char>(byte);
            continue;
        }
        const char16_t codePoint = codePointOf(encoding, byte);
        if (codePoint == 0) continue;
        char bytes[4];
        result.append(bytes, static_cast<std::size_t>(encodeUTF8(codePoint, bytes)));
    }
    return result;
}

} // namespace AM_STD
