/*
 * Cuts a text buffer line by line into zero-terminated tokens and looks up the token that follows
 * a given name. readLine packs the tokens into text and keeps pointers to them; getAttribute hands
 * out one of these pointers, so its result holds only until the next readLine or clear. Numeric
 * lookups work on a copy in valueText, which convertNumbers splits and converts into one of the
 * number arrays.
 */
#include "AudioModulesFrame/base/AM_SetupLine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

bool endsLine(char c) {
    // Either character ends a line by itself, so "\r\n" yields an additional empty line with
    // tokenCount 0 and an empty token 0.
    return c == '\0' || c == '\n' || c == '\r';
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '=';
}

// The first piece of `text` that %d would read, kept inside int32_t (strtol saturates, %d would not).
int32_t toDecimal(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

uint32_t toHex(const char* text) {
    const unsigned long value = std::strtoul(text, nullptr, 16);
    // Larger values saturate where long has 64 bits: "1ffffffff" gives 0xffffffff.
    return static_cast<uint32_t>(std::min<unsigned long>(value, UINT32_MAX));
}

} // namespace

void AM_SetupLine::clear() {
    tokenCount = 0;
    std::fill(std::begin(tokens), std::end(tokens), nullptr);
    std::fill(std::begin(floatValues), std::end(floatValues), 0.0f);
    std::fill(std::begin(intValues), std::end(intValues), 0);
    std::fill(std::begin(hexValues), std::end(hexValues), 0u);
    text[0] = '\0';
    valueText[0] = '\0';
}

void AM_SetupLine::readLine(int32_t& position, const char* source, int32_t length) {
    int32_t j = 0;
    bool inQuotes = false;
    bool afterSeparator = false;
    bool joined = false; // a separator was kept inside the last token
    bool tokensCut = false;
    // Pointers above tokenCount may remain from the previous line, so readers must stay within
    // tokenCount.
    tokenCount = 0;
    tokens[0] = text;
    auto store = [&](char c) {
        // The last byte stays free for the terminating zero.
        if (j < kTextSize - 1) text[j++] = c;
    };
    while (position < length) {
        const char c = source[position];
        if (endsLine(c)) {
            ++position;
            break;
        }
        const char next = position + 1 < length ? source[position + 1] : '\0';
        if (c == '/' && next == '/') {
            // Stops on the line end without consuming it; the next pass does that and leaves the
            // loop.
            while (position < length && !endsLine(source[position]))
                ++position;
            continue;
        }
        if (c == '/' && next == '*') {
            position += 2;
            while (position < length &&
                   !(source[position] == '*' && position + 1 < length && source[position + 1] == '/'))
                ++position;
            // An unclosed comment runs to the end of the source, and the clamp keeps position from
            // passing length.
            position = std::min(position + 2, length);
            continue;
        }
        ++position;
        if (c == '\'') {
            inQuotes = !inQuotes;
            continue;
        }
        if (!isSeparator(c)) {
            store(c);
            afterSeparator = false;
            // Logged only when text follows the kept separator, so trailing blanks after the last
            // token do not count as a cut.
            tokensCut = tokensCut || joined;
            joined = false;
            continue;
        }
        if (j == 0) continue;
        // Once the last token slot is taken, further separators stay inside it as blanks.
        if (inQuotes || tokenCount == kMaxTokens - 1) {
            store(' ');
            joined = joined || !inQuotes;
            continue;
        }
        if (afterSeparator) continue;
        if (j >= kTextSize - 1) continue; // no room to end the token: the rest of the line is dropped
        // For "V id='0'" text becomes "V", "id", "0" at offsets 0, 2 and 5, with tokenCount 2.
        text[j++] = '\0';
        tokens[++tokenCount] = text + j;
        afterSeparator = true;
    }
    text[j] = '\0';
    if (tokensCut)
        AM_STD::debugPrintf("Setup line of more than %d tokens: the rest joins the last: %s", kMaxTokens,
                            text);
}

const char* AM_SetupLine::getAttribute(const char* name, AM_SetupValue kind, int32_t* count) {
    int32_t converted = 0;
    const char* value = nullptr;
    for (int32_t i = 0; i < tokenCount && value == nullptr; ++i)
        if (std::strcmp(tokens[i], name) == 0) value = tokens[i + 1];
    if (value != nullptr && kind == AM_SetupValue::Text) converted = 1;
    if (value != nullptr && kind != AM_SetupValue::Text) {
        if (std::strlen(value) >= kValueTextSize)
            AM_STD::debugPrintf("Setup value of %s longer than %d characters: cut", name, kValueTextSize - 1);
        // convertNumbers writes zeros into its input, so it gets a copy and the returned token
        // stays whole.
        std::strncpy(valueText, value, kValueTextSize - 1);
        valueText[kValueTextSize - 1] = '\0';
        convertNumbers(kind, converted);
    }
    if (count != nullptr) *count = converted;
    return value;
}

void AM_SetupLine::convertNumbers(AM_SetupValue kind, int32_t& count) {
    count = 0;
    // Splits at blanks only, since readLine has stored quoted tabs and '=' as blanks. Empty pieces
    // are skipped: "1  2" gives two numbers. Array entries from count on keep their earlier
    // values.
    for (char* piece = valueText; *piece != '\0';) {
        char* end = std::strchr(piece, ' ');
        if (end != nullptr) *end = '\0';
        if (*piece != '\0' && count == kMaxNumbers) {
            AM_STD::debugPrintf("Setup value of more than %d numbers: the rest is ignored", kMaxNumbers);
            break;
        }
        if (*piece != '\0') {
            if (kind == AM_SetupValue::Decimal) intValues[count] = toDecimal(piece);
            if (kind == AM_SetupValue::Float) floatValues[count] = std::strtof(piece, nullptr);
            if (kind == AM_SetupValue::Hex) hexValues[count] = toHex(piece);
            ++count;
        }
        if (end == nullptr) break;
        piece = end + 1;
    }
}
