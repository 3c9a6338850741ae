#pragma once

#include <cstdio>
#include <filesystem>

#include "AudioModulesFrame/base/AM_ArgList.h"

// The process-wide debug log. [any thread] Every entry point may be called from the audio thread and
// inside host callbacks: the printf-style path does not allocate, takes no lock and never throws (a
// conversion without an argument writes "[?]"). Only the very first message of the process does more:
// it looks for the log file on the desktop.
//
// Where the text goes: into "Wendelgram.data.log" on the desktop when that regular file exists when the
// first message is written (its old content is replaced), or into that file inside a folder "zivo-log" on
// the desktop when such an entry exists; otherwise to the debugger output channel. When a file takes the
// log, one line on stderr says so. At most 100001 messages are written per process. A message is written
// in pieces of at most 251 characters (a line end ends a piece); pieces of messages from different threads
// may interleave. Notes about the destination itself ("checking deskTopFile at", "log path:") are debugger
// output: they reach stderr only with WENDELGRAM_LOG=stderr.
//
// The audio thread never waits for a file: on a thread inside a RenderLogScope, while the log goes to a
// file or to stderr, a message is copied (up to 511 characters) into a bounded lock-free buffer, and
// flushDeferredLog writes it out from the idle timer. A message that finds the buffer full is dropped and
// counted; the flush reports the count. A message that would go nowhere is dropped at once.
//
// Messages are single English lines. One about a broken invariant starts with "ALERT!", one about a
// failed operation with "ERROR:", one about a tolerated oddity with "Warning:".
//
// The printf-style conversions are those of AM_STD::sprintf (AM_STD.h) with these differences: %f values
// that are infinite or not a number as 32-bit floats write "inf" and "NaN"; %v takes a pointer to four
// floats and writes them with two decimals separated by blanks; %R writes them as "[a, b, c, d]" and a
// null pointer as "[NULL]"; an unknown conversion character is dropped together with the character after it.
namespace AM_STD {

// Writes `text` as one message; '%' has no meaning in it. Returns 0.
int debugPrint(const char* text) noexcept;

// Writes one message from a format and packed arguments.
void debugPrintv(const char* format, ArgList args) noexcept;

// printf-style message with the framework's own conversions. Returns 0.
template <class... Args> int debugPrintf(const char* format, const Args&... args) {
    debugPrintv(format, ArgList::values(args...));
    return 0;
}

// Marks the calling thread as a render thread while it lives (scopes may nest). [audio thread]
class RenderLogScope {
public:
    RenderLogScope() noexcept;
    ~RenderLogScope();
    RenderLogScope(const RenderLogScope&) = delete;
    RenderLogScope& operator=(const RenderLogScope&) = delete;

private:
    bool previous;
};

// Writes the messages render threads left in the buffer, oldest first, then one "Warning:" line with the
// number dropped since the last flush. Does nothing inside a RenderLogScope or while another thread
// flushes. [not the audio thread]
void flushDeferredLog() noexcept;

// Starts the per-process message count again, so that the next 100001 messages are written. A test
// program that runs many suites in one process calls it before it reads what the log wrote. [any thread]
void restartMessageCount() noexcept;

// Reads one or two int values through references and logs them with `format`.
inline int debugPrintfRef(const char* format, const int& value) {
    return debugPrintf(format, value);
}
inline int debugPrintfRef(const char* format, const int& first, const int& second) {
    return debugPrintf(format, first, second);
}

// Classifies a value for printing: 0 ordinary, 1 infinite, 2 not a number, 3 larger than 100000 in
// magnitude. With a check name, the classes 1 to 3 log a message naming it; denormals and negative zero
// are logged as well and then classified like any other value.
int test_Float(const char* checkName, float value) noexcept;

// Opens folder/"Wendelgram.data.log" for writing (the old content is discarded) or for reading, only when
// it is a regular file or (for writing) missing: no link is followed, no FIFO waited on. outPath receives
// the path, and the path is a note to the debugger output. Null when the file cannot be opened so.
std::FILE* openLogFile(const std::filesystem::path& folder, std::filesystem::path& outPath, bool forWriting);

// Logs the assertion text and throws it as a `const char*` exception.
[[noreturn]] void assertFailed(const char* text);

} // namespace AM_STD

#define AM_STRINGIFY_(x) #x
#define AM_STRINGIFY(x) AM_STRINGIFY_(x)

// An internal check. The failure text is fixed at build time: source path, line and the message.
#define AM_ASSERT(condition, message)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            AM_STD::assertFailed("Assert failed at " __FILE__ " line " AM_STRINGIFY(__LINE__) ": \"" message \
                                                                                              "\"");         \
    } while (0)
