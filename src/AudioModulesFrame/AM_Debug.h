#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include <fmt/format.h>

// The process-wide debug log. [any thread] Every entry point may be called from the audio thread: no
// allocation on the printf-style path, no lock, and a missing argument never throws.
namespace AM_STD {

// Writes `text` as one message; '%' has no meaning in it.
int debugPrint(const char* text);

// printf-style message with the framework's own conversions.
template <class... Args> int debugPrintf(const char* format, const Args&... args) {
    char buffer[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, sizeof buffer, format, args...);
#pragma GCC diagnostic pop
    return debugPrint(buffer);
}

// Logs the assertion text and throws it as a `const char*` exception.
[[noreturn]] void assertFailed(const char* text);

} // namespace AM_STD

// "{}"-style message formatted with {fmt}.
template <class... Args> void logFmt(fmt::format_string<Args...> format, Args&&... args) {
    const std::string text = fmt::format(format, std::forward<Args>(args)...);
    AM_STD::debugPrint(text.c_str());
}

#define AM_STRINGIFY_(x) #x
#define AM_STRINGIFY(x) AM_STRINGIFY_(x)

// An internal check. The failure text is fixed at build time: source path, line and the message.
#define AM_ASSERT(condition, message)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            AM_STD::assertFailed("Assert failed at " __FILE__ " line " AM_STRINGIFY(__LINE__) ": \"" message \
                                                                                              "\"");         \
    } while (0)
