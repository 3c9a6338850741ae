#include "AudioModulesFrame/base/BinaryText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Decodes the text from an exact-size copy into an exact-size block, so the sanitizers see every stray
// access; checking the text without output must give the same answer.
void decodeSafely(const std::string& text, std::int32_t capacity) {
    const auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    const auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(capacity));
    if (decodeBinaryText(out.get(), copy.get(), capacity) != decodeBinaryText(nullptr, copy.get(), capacity))
        std::abort();
}

// The text up to its first zero byte with "=" and the checksum a writer would give it appended, so that
// the decoder goes on past its checksum test.
std::string withChecksum(const std::string& text) {
    const std::string body = text.substr(0, text.find('\0'));
    const std::size_t start = body.find('?');
    std::int32_t sum = 0;
    for (std::size_t i = start == std::string::npos ? body.size() : start; i < body.size(); ++i)
        if (static_cast<signed char>(body[i]) > ' ') sum += static_cast<signed char>(body[i]);
    return body + "=" + std::to_string(sum);
}

void roundTrip(const std::uint8_t* data, std::int32_t n) {
    const std::size_t room = binaryTextMaxLength(n);
    const auto encoded = std::make_unique<char[]>(room + 1);
    const std::int32_t length = encodeBinaryText(encoded.get(), data, n);
    if (length < 0 || static_cast<std::size_t>(length) > room) std::abort();
    encoded[static_cast<std::size_t>(length)] = 0;
    const auto back = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(n));
    if (!decodeBinaryText(back.get(), encoded.get(), n) ||
        std::memcmp(back.get(), data, static_cast<std::size_t>(n)) != 0)
        std::abort();
}

} // namespace

// Each input is used three ways: after two bytes that give the capacity, as text as it stands and with a
// matching checksum appended, both decoded safely; and as data that must encode within the stated length
// and decode back to itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    const std::int32_t capacity = data[0] | data[1] << 8;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    decodeSafely(text, capacity);
    decodeSafely(withChecksum(text), capacity);
    roundTrip(data, static_cast<std::int32_t>(size));
    return 0;
}
