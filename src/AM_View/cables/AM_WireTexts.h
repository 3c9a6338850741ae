#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The texts that carry patch cables in presets: the wire identifiers and the chain text "WireSequence".
// The colour text "WireColorMap" is the text form of KeyValueStringMap. Both texts come from presets and
// hosts, so every reader here takes any bytes. [any thread]
namespace AM_WireTexts {

// A chain text longer than this is not applied at all.
constexpr std::size_t kMaxSequenceLength = 10000;
// Each written text goes through a scratch copy of this size (zero included).
constexpr std::size_t kScratchBytes = 5000;
// The colour map holds at most this many inputs.
constexpr int32_t kMaxColourEntries = 128;
// Orphan removal's temporary chain map.
constexpr int32_t kMaxChainEntries = 500;
// The 62 characters of an identifier, by digit value.
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// `hash` continued over `text`: h = h * 37 + c for every character, c taken as a signed byte.
uint32_t continueHash(uint32_t hash, const char* text);
// The three-character identifier of `hash`, least significant digit first.
std::string idOfHash(uint32_t hash);

// One chain read from the text: `input` borrows the cable of `proxy`.
struct Chain {
    std::string input;
    std::string proxy;
};
// The chains of a "WireSequence" text, in text order. Tokens end at '>' or ':' (and at the text's end);
// a token after '>' names a proxy of the last input token, a token after ':' (or at the start) names an
// input. Empty tokens pair nothing.
std::vector<Chain> parseSequence(std::string_view text);
// One chain entry as written: input, '>', proxy, ':'.
std::string chainEntry(std::string_view input, std::string_view proxy);
// Appends `entry` whole when `text` plus it still fits `capacity` bytes with its zero; false (nothing
// appended) otherwise.
bool appendWhole(std::string& text, std::string_view entry, std::size_t capacity);
// The leading decimal digits of `text` as a number, 0 when there are none (or it is null); values that
// would overflow stop growing.
int32_t leadingNumber(const char* text);

} // namespace AM_WireTexts
