#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/DebugOutput.h"

// Collects what the debug log writes to its debugger-output channel while the object lives, from every
// thread: a background thread (a preset scan) may write while the test reads. Earlier tests of the same
// process may have written up to the log's per-process cap: it starts counting again.
class LogCapture {
public:
    LogCapture() {
        AM_STD::restartMessageCount();
        platform::setDebugOutputSink(&LogCapture::append, this);
    }
    ~LogCapture() { platform::setDebugOutputSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far, pieces joined.
    std::string text() const {
        const std::scoped_lock hold(lock);
        return all;
    }
    // Whether any written text contains `needle`.
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    // Everything written so far, with the line end the debugger channel adds after each message taken out
    // again.
    std::string messages() const {
        std::string text = this->text();
        for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 1))
            text.erase(at, 1);
        return text;
    }
    void clear() {
        const std::scoped_lock hold(lock);
        all.clear();
    }

private:
    static void append(const char* piece, void* user) {
        auto* capture = static_cast<LogCapture*>(user);
        const std::scoped_lock hold(capture->lock);
        capture->all += piece;
    }
    mutable std::mutex lock;
    std::string all;
};
