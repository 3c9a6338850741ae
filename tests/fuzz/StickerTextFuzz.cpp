#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <utf8.h>

#include "AM_View/sticker/AM_View_Sticker.h"

namespace {

void stickerTextCheck(bool condition) {
    if (!condition) std::abort();
}

} // namespace

// Each input is a sticker text as a state or an engine hands it over: the first byte (as a signed number)
// is the text parameter's capacity, the rest the parameter's room, exactly that long and not necessarily
// terminated. The sticker takes at most capacity - 1 bytes, never reads past the room, never splits a
// character of a valid text and stops at the first zero byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1024) return 0;
    const int32_t capacity = static_cast<int8_t>(data[0]);
    const std::size_t room = std::min(size - 1, static_cast<std::size_t>(std::max(capacity, 0)));
    // The room on the heap at its own size, so that a read past it is caught.
    const std::unique_ptr<char[]> bytes(new char[room == 0 ? 1 : room]);
    std::memcpy(bytes.get(), data + 1, room);
    const int32_t within = static_cast<int32_t>(room) < capacity ? static_cast<int32_t>(room) : capacity;
    const std::string text = AM_View_Sticker::textWithin(room == 0 ? "" : bytes.get(), within);
    stickerTextCheck(text.size() + 1 <= static_cast<std::size_t>(std::max(within, 1)));
    stickerTextCheck(text.find('\0') == std::string::npos);
    stickerTextCheck(std::memcmp(text.data(), bytes.get(), text.size()) == 0);
    const std::size_t whole = strnlen(bytes.get(), room);
    if (utf8::is_valid(bytes.get(), bytes.get() + whole))
        stickerTextCheck(utf8::is_valid(text.begin(), text.end()));
    return 0;
}
