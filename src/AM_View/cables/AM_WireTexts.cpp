/*
 * Builds and reads the texts that name cables and their chains. A hash run through continueHash
 * becomes a short identifier in idOfHash, while chainEntry and appendWhole write the chain text
 * that parseSequence splits again.
 */
#include "AM_View/cables/AM_WireTexts.h"

#include <limits>

namespace AM_WireTexts {

uint32_t continueHash(uint32_t hash, const char* text) {
    // The signed cast gives the same hash whether plain char is signed or not; "ab" from 0 gives
    // 97 * 37 + 98 = 3687, which idOfHash turns into "tX0".
    for (const char* c = text; c != nullptr && *c != '\0'; ++c)
        hash = hash * 37u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return hash;
}

std::string idOfHash(uint32_t hash) {
    const auto base = static_cast<uint32_t>(kDigits.size());
    return {kDigits[hash % base], kDigits[(hash / base) % base], kDigits[(hash / base / base) % base]};
}

std::vector<Chain> parseSequence(std::string_view text) {
    std::vector<Chain> chains;
    std::string input;
    bool proxyState = false;
    std::size_t start = 0;
    // Running one step past the last character flushes the final token: "a>b>c:d" yields {a, b}
    // and {a, c}, and d pairs nothing.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != '>' && text[i] != ':') continue;
        const std::string_view token = text.substr(start, i - start);
        if (!proxyState)
            input = token;
        else if (!input.empty() && !token.empty())
            chains.push_back({input, std::string(token)});
        if (!end) proxyState = text[i] == '>';
        start = i + 1;
    }
    return chains;
}

std::string chainEntry(std::string_view input, std::string_view proxy) {
    std::string entry;
    entry.reserve(input.size() + proxy.size() + 2);
    entry.append(input).append(">").append(proxy).append(":");
    return entry;
}

bool appendWhole(std::string& text, std::string_view entry, std::size_t capacity) {
    if (text.size() + entry.size() + 1 > capacity) return false;
    text.append(entry);
    return true;
}

int32_t leadingNumber(const char* text) {
    int32_t value = 0;
    for (const char* c = text; c != nullptr && *c >= '0' && *c <= '9'; ++c) {
        const int32_t digit = *c - '0';
        // Tested before multiplying, so value never overflows: "2147483648" stops at 214748364.
        if (value > (std::numeric_limits<int32_t>::max() - digit) / 10) break;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace AM_WireTexts
