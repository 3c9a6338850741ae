#include "presets/nks/NksExceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string formatString(const char* format, ...) {
    std::string text(2 * std::strlen(format) + 50, '\0');
    for (;;) {
        std::va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(text.data(), text.size(), format, args);
        va_end(args);
        if (length < 0) {
            // Some C libraries answer an overflow with -1; an encoding error would repeat forever, so the
            // doubling stops at a size no message of this code reaches.
            if (text.size() > (1u << 24)) return {};
            text.resize(2 * text.size());
            continue;
        }
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        text.resize(static_cast<std::size_t>(length) + 1);
    }
}
