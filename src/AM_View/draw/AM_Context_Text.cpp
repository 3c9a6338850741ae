// The text helpers of AM_Context: fitting a text into a width and laying it out over several lines. The
// glyphs themselves are measured and drawn by the back end.
#include <algorithm>
#include <cmath>
#include <cstring>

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

size_t AM_Context::cutAtCodePoint(const char* text, size_t maxBytes) {
    size_t end = 0;
    for (size_t i = 0; text[i] != 0;) {
        const auto length = static_cast<size_t>(utf8SequenceLength(static_cast<uint8_t>(text[i])));
        size_t next = i;
        while (next < i + length && text[next] != 0)
            ++next;
        if (next > maxBytes) break;
        end = i = next;
    }
    return end;
}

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
    size_t bytes = std::strlen(text);
    if (bytes >= kTextBufferSize) {
        bytes = cutAtCodePoint(text, kTextBufferSize - 1);
        AM_STD::debugPrintf("Warning: fitText takes the first %d bytes of a longer text",
                            static_cast<int32_t>(bytes));
    }
    const std::vector<size_t> starts = codePointStarts(text, bytes);
    const auto length = static_cast<int32_t>(starts.size() - 1);
    const double fitting = std::floor(static_cast<double>(length) * maxWidth / w);
    const int32_t b = fitting >= length                        ? length
                      : fitting < 1 || !std::isfinite(fitting) ? 0
                                                               : int32_t(fitting);
    std::memset(textBuffer, 0, sizeof textBuffer);
    auto copy = [&](size_t at, int32_t firstPoint, int32_t points) {
        const size_t from = starts[static_cast<size_t>(firstPoint)];
        const size_t to = starts[static_cast<size_t>(firstPoint + points)];
        std::memcpy(textBuffer + at, text + from, to - from);
        return at + (to - from);
    };
    if (b >= length) {
        copy(0, 0, length);
    } else if (b > 7) {
        const int32_t head = b / 2;
        const int32_t tail = b / 2 - 3 + (b % 2);
        size_t at = copy(0, 0, head);
        std::memcpy(textBuffer + at, "...", 3);
        copy(at + 3, length - tail, tail);
    } else if (b >= 1) {
        copy(0, 0, b);
    }
    return textBuffer;
}

std::string AM_Context::elideText(const char* text, float maxWidth) {
    if (text == nullptr) return {};
    std::string result = text;
    std::string rest = text;
    while (getTextWidth(result.c_str()) - kTextMargin > maxWidth && !rest.empty()) {
        rest.erase(0, static_cast<size_t>(utf8SequenceLength(static_cast<uint8_t>(rest[0]))));
        result = "..." + rest;
    }
    return result;
}

void AM_Context::drawTextUnbuffered(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) {
    if (pixels == nullptr) drawText(text, rect, alignment, centre);
}

void AM_Context::drawText(const char*, const AM_Rect*, int32_t, bool) {}

float AM_Context::drawTextWrapped(const char* text, const AM_Rect* rect, int32_t alignment,
                                  float lineHeight) {
    if (text == nullptr || rect == nullptr) return 0;
    pushClip();
    intersectClipRect(rect);
    AM_Rect lineRect{rect->x, rect->y, rect->width, lineHeight};
    const float bottomLimit = rect->y + rect->height - lineHeight * 0.5f;
    float laidOut = 0;
    const char* p = text;
    for (int32_t lines = 0;; ++lines) {
        if (lines == kMaxWrappedLines) {
            AM_STD::debugPrint("lots of iterations...");
            break;
        }
        std::string line;
        const char* next = p; // where the following line starts
        size_t lastSpace = std::string::npos;
        const char* afterLastSpace = nullptr;
        for (const char* q = p;;) {
            const char c = *q;
            if (c == ' ' || c == '\r' || c == '\n' || c == 0) {
                if (getTextWidth(line.c_str()) / getScale() > rect->width) {
                    if (lastSpace != std::string::npos) {
                        line.resize(lastSpace);
                        next = afterLastSpace;
                    } else {
                        next = q;
                    }
                    break;
                }
                if (c == 0) {
                    next = q;
                    break;
                }
                if (c == '\r' || c == '\n') {
                    next = q + 1;
                    if ((c == '\r' && *next == '\n') || (c == '\n' && *next == '\r')) ++next;
                    break;
                }
                lastSpace = line.size();
                afterLastSpace = q + 1;
                line += ' ';
                ++q;
                continue;
            }
            // A line ends at kLineBytes bytes, never inside a character.
            const auto length = static_cast<size_t>(utf8SequenceLength(static_cast<uint8_t>(c)));
            if (line.size() + length > kLineBytes) {
                next = q;
                break;
            }
            size_t taken = 0;
            while (taken < length && q[taken] != 0)
                ++taken;
            line.append(q, taken);
            q += taken;
        }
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
