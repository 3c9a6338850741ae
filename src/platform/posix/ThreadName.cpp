/*
 * Shortens a name to what the system accepts and gives it to the calling thread.
 */
#include "platform/posix/ThreadName.h"

#include <pthread.h>

#include <string>

namespace platform {
namespace {

constexpr std::size_t kMaxNameBytes = 15;

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void nameCurrentThread(std::string_view name) {
    std::size_t length = std::min(name.size(), kMaxNameBytes);
    // With 14 ASCII bytes and then a two-byte character, name[15] is a continuation byte, so 15
    // becomes 14.
    if (length < name.size())
        while (length > 0 && isContinuationByte(name[length]))
            --length;
    std::string text(name.substr(0, length));
    text = text.substr(0, text.find('\0'));
    pthread_setname_np(pthread_self(), text.c_str());
}

} // namespace platform
