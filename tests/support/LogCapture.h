#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/DebugOutput.h"

// Collects what the debug log writes to its debugger-output channel while the object lives.
class LogCapture {
public:
    LogCapture() { platform::setDebugOutputSink(&LogCapture::append, this); }
    ~LogCapture() { platform::setDebugOutputSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far, pieces joined.
    const std::string& text() const { return all; }
    // Whether any written text contains `needle`.
    bool contains(const std::string& needle) const { return all.find(needle) != std::string::npos; }
    // Everything written so far, with the line end the debugger channel adds after each message taken out
    // again.
    std::string messages() const {
        std::string text = all;
        for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 1))
            text.erase(at, 1);
        return text;
    }
    void clear() { all.clear(); }

private:
    static void append(const char* piece, void* user) { static_cast<LogCapture*>(user)->all += piece; }
    std::string all;
};
