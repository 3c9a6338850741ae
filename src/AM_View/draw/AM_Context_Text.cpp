// The text helpers of AM_Context: fitting a text into a width and laying it out over several lines. The
// glyphs themselves are measured and drawn by the back end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr float kTextMargin = 8.0f; // device pixels the measuring leaves around a text
constexpr int32_t kMaxWrappedLines = 2000;
constexpr size_t kLineBytes = 127;

// The number of bytes of the UTF-8 sequence that starts with `lead`: 1 for ASCII and for a byte that
// cannot start a sequence (a stray continuation byte is taken as one character, never split further).
int32_t utf8SequenceLength(uint8_t lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// Byte offsets of the code points of text[0, bytes), and the end offset last.
std::vector<size_t> codePointStarts(const char* text, size_t bytes) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < bytes;) {
        starts.push_back(i);
        i += static_cast<size_t>(utf8SequenceLength(static_cast<uint8_t>(text[i])));
    }
    starts.push_back(bytes);
    return starts;
}

} // namespace

float AM_Context::getFontPixelSize() const {
    return std::floor(getScale() * fontSize);
}

float AM_Context::getTextWidth(const char*) {
    return 0;
}

float AM_Context::getTextWidth(const std::string& text) {
    return getTextWidth(text.c_str()) / getScale();
}

const char* AM_Context::fitText(const char* text, float maxWidth) {
    if (text == nullptr) return "";
    const float w = getTextWidth(text) - kTextMargin;
    if (maxWidth >= w) return text;
    const size_t bytes = std::strlen(text);
    const std::vector<size_t> starts = codePointStarts(text, bytes);
    const auto length = static_cast<int32_t>(starts.size() - 1);
    const double fitting = std::floor(static_cast<double>(length) * maxWidth / w);
    const int32_t b = fitting >= length                        ? length
                      : fitting < 1 || !std::isfinite(fitting) ? 0
                                                               : int32_t(fitting);
    auto points = [&](int32_t first, int32_t count) {
        const size_t from = starts[static_cast<size_t>(first)];
        return std::string_view(text + from, starts[static_cast<size_t>(first + count)] - from);
    };
    fittedText.clear();
    if (b >= length) {
        fittedText = points(0, length);
    } else if (b > 7) {
        const int32_t tail = b / 2 - 3 + (b % 2);
        fittedText.append(points(0, b / 2)).append("...").append(points(length - tail, tail));
    } else if (b >= 1) {
        fittedText = points(0, b);
    }
    return fittedText.c_str();
}

std::string AM_Context::elideText(const char* text, float maxWidth) {
    if (text == nullptr) return {};
    const auto fits = [&](const std::string& candidate) {
        return !(getTextWidth(candidate.c_str()) - kTextMargin > maxWidth);
    };
    std::string result = text;
    if (fits(result)) return result;
    // The result is "..." and the longest end of the text (in whole characters, shorter than the text)
    // that fits, or "..." alone when none does. A longer end is never narrower, so the length is searched
    // for: doubling from one character, then halving the gap. Only candidates about as long as the result
    // are measured, never the text's every ending.
    const size_t bytes = result.size();
    const std::vector<size_t> starts = codePointStarts(text, bytes);
    const size_t count = starts.size() - 1;
    const auto ending = [&](size_t points) { return "..." + result.substr(starts[count - points]); };
    size_t fitting = 0;
    size_t tooLong = 1;
    while (tooLong < count && fits(ending(tooLong))) {
        fitting = tooLong;
        tooLong = std::min(tooLong * 2, count);
    }
    while (tooLong - fitting > 1) {
        const size_t middle = fitting + (tooLong - fitting) / 2;
        if (fits(ending(middle)))
            fitting = middle;
        else
            tooLong = middle;
    }
    return ending(fitting);
}

void AM_Context::drawTextUnbuffered(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) {
    if (pixels == nullptr) drawText(text, rect, alignment, centre);
}

void AM_Context::drawText(const char*, const AM_Rect*, int32_t, bool) {}

size_t AM_Context::wideWordBreak(const std::string& word, float width) {
    const std::vector<size_t> starts = codePointStarts(word.data(), word.size());
    const auto fits = [&](size_t bytes) { return getTextWidth(word.substr(0, bytes)) / getScale() <= width; };
    // starts[count] is the end: the longest fitting start is searched among starts[1, count).
    size_t fitting = 1, tooLong = starts.size() - 1;
    while (tooLong - fitting > 1) {
        const size_t middle = fitting + (tooLong - fitting) / 2;
        if (fits(starts[middle]))
            fitting = middle;
        else
            tooLong = middle;
    }
    const size_t bytes = starts[fitting];
    const size_t separator = word.find_last_of("/\\", bytes - 1);
    return separator != std::string::npos && separator > 0 && separator + 1 < bytes ? separator + 1 : bytes;
}

const char* AM_Context::wrapLine(const char* p, float width, bool breakWideWords, std::string& line) {
    line.clear();
    size_t lastSpace = std::string::npos;
    const char* afterLastSpace = nullptr;
    // The line is wider than `width` at `q`: it ends at its last blank, else (breaking wide words) inside
    // its one word, else at `q`.
    const auto overflow = [&](const char* q) {
        if (lastSpace != std::string::npos) {
            line.resize(lastSpace);
            return afterLastSpace;
        }
        if (!breakWideWords || line.empty()) return q;
        // No blank so far: the line holds the word's bytes as they are in the text.
        line.resize(wideWordBreak(line, width));
        return p + line.size();
    };
    const auto tooWide = [&] { return getTextWidth(line.c_str()) / getScale() > width; };
    for (const char* q = p;;) {
        const char c = *q;
        if (c == ' ' || c == '\r' || c == '\n' || c == 0) {
            if (tooWide()) return overflow(q);
            if (c == 0) return q;
            if (c == '\r' || c == '\n') {
                const char* next = q + 1;
                if ((c == '\r' && *next == '\n') || (c == '\n' && *next == '\r')) ++next;
                return next;
            }
            lastSpace = line.size();
            afterLastSpace = q + 1;
            line += ' ';
            ++q;
            continue;
        }
        // A line ends at kLineBytes bytes, never inside a character; a whole text's line is first fitted
        // to the width there as at a blank.
        const auto length = static_cast<size_t>(utf8SequenceLength(static_cast<uint8_t>(c)));
        if (line.size() + length > kLineBytes) return breakWideWords && tooWide() ? overflow(q) : q;
        size_t taken = 0;
        while (taken < length && q[taken] != 0)
            ++taken;
        line.append(q, taken);
        q += taken;
    }
}

float AM_Context::drawTextWrapped(const char* text, const AM_Rect* rect, int32_t alignment,
                                  float lineHeight) {
    return drawWrapped(text, rect, alignment, lineHeight, false);
}

float AM_Context::drawTextWrappedWhole(const char* text, const AM_Rect* rect, int32_t alignment,
                                       float lineHeight) {
    return drawWrapped(text, rect, alignment, lineHeight, true);
}

float AM_Context::drawWrapped(const char* text, const AM_Rect* rect, int32_t alignment, float lineHeight,
                              bool breakWideWords) {
    if (text == nullptr || rect == nullptr) return 0;
    pushClip();
    intersectClipRect(rect);
    AM_Rect lineRect{rect->x, rect->y, rect->width, lineHeight};
    const float bottomLimit = rect->y + rect->height - lineHeight * 0.5f;
    float laidOut = 0;
    const char* p = text;
    std::string line;
    for (int32_t lines = 0;; ++lines) {
        if (lines == kMaxWrappedLines) {
            AM_STD::debugPrint("lots of iterations...");
            break;
        }
        const char* next = wrapLine(p, rect->width, breakWideWords, line);
        if (next == p) break; // not even the first character fits: nothing more can be laid out
        if (lineRect.y < bottomLimit) drawText(line.c_str(), &lineRect, alignment, false);
        lineRect.y += lineHeight;
        laidOut += lineHeight;
        p = next;
        if (lineRect.y > bottomLimit || *p == 0) break;
    }
    popClip();
    return laidOut;
}

float AM_Context::wholeTextHeight(const char* text, float width, float lineHeight) {
    if (text == nullptr) return 0;
    float laidOut = 0;
    std::string line;
    for (int32_t lines = 0; lines < kMaxWrappedLines && *text != 0; ++lines) {
        const char* next = wrapLine(text, width, true, line);
        if (next == text) break;
        laidOut += lineHeight;
        text = next;
    }
    return laidOut;
}
