#include "AudioModulesFrame/base/AM_Debug.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/base/AM_STD.h"
#include "platform/posix/DebugOutput.h"
#include "platform/posix/KnownFolders.h"
#include "platform/posix/LogFileStream.h"

namespace {

using AM_STD::detail::TextSink;

constexpr int kLastMessage = 100000; // messages 0 to 100000 are written
constexpr std::size_t kPieceLength = 250;
constexpr char kLogFileName[] = "Wendelgram.data.log";
constexpr char kMarkerName[] = "zivo-log";
constexpr float kBigValue = 100000.0f;

// Shared by every thread without a lock: a message racing the first one may still go to the debugger
// output, which is harmless.
std::atomic<int> logCount{0};
std::atomic<bool> logFirstCall{true};
std::atomic<std::FILE*> logFile{nullptr};

thread_local bool onRenderThread = false;

// A note about the destination, for the debugger output only.
void noteDestination(const char* what, const std::filesystem::path& path) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s%s\n", what, path.c_str());
    platform::debuggerNote(text);
}

// Looks on the desktop for the log file or the marker entry; notes what it finds. Only a regular file is
// ever opened (no link followed, no FIFO waited on), and when the log goes into a file, one line on stderr
// says where: the file's old content is replaced, which a user must be able to see.
void chooseDestination() {
    const auto desktop = platform::desktopFolder();
    if (!desktop) return;
    std::filesystem::path path;
    std::FILE* existing = AM_STD::openLogFile(*desktop, path, false);
    noteDestination("checking deskTopFile at: ", path);
    if (existing != nullptr) {
        std::fclose(existing);
        noteDestination("deskTopFile found at: ", path);
        logFile = AM_STD::openLogFile(*desktop, path, true);
        if (logFile.load() == nullptr)
            std::fprintf(stderr, "Wendelgram: cannot write the log file %s\n", path.c_str());
    } else {
        const std::filesystem::path marker = *desktop / kMarkerName;
        std::error_code error;
        const auto type = std::filesystem::status(marker, error).type();
        if (type == std::filesystem::file_type::none || type == std::filesystem::file_type::not_found) return;
        platform::debuggerNote("no deskTopFile found\n");
        logFile = AM_STD::openLogFile(marker, path, true);
    }
    if (logFile.load() != nullptr) std::fprintf(stderr, "Wendelgram: logging to %s\n", path.c_str());
}

// The bounded buffer between the render threads and the flush: a ring of fixed-size lines with one
// sequence number per cell (D. Vyukov's bounded queue), so producers claim cells with a compare-and-swap
// and never wait. A cell stores its sequence minus its own index, so the zeroed ring of a static object
// is the ring's start state and needs no constructor.
class DeferredLog {
public:
    static constexpr std::size_t kLineSize = 512;

    // False when the ring is full. [any thread]
    bool push(const char* text, std::size_t length) noexcept {
        std::size_t position = enqueuePosition.load(std::memory_order_relaxed);
        Cell* cell = nullptr;
        for (;;) {
            cell = &cells[position % kLines];
            const std::size_t sequence = cell->sequence.load(std::memory_order_acquire) + position % kLines;
            const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
            if (difference < 0) return false;
            if (difference > 0) {
                position = enqueuePosition.load(std::memory_order_relaxed);
                continue;
            }
            if (enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        std::memcpy(cell->text, text, length);
        cell->text[length] = 0;
        cell->sequence.store(position + 1 - position % kLines, std::memory_order_release);
        return true;
    }

    // Copies the oldest line into `text`; false when the ring is empty. [worker thread]
    bool pop(char (&text)[kLineSize]) noexcept {
        Cell& cell = cells[dequeuePosition % kLines];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire) + dequeuePosition % kLines;
        if (sequence != dequeuePosition + 1) return false;
        std::memcpy(text, cell.text, kLineSize);
        cell.sequence.store(dequeuePosition + kLines - dequeuePosition % kLines, std::memory_order_release);
        ++dequeuePosition;
        return true;
    }

    std::atomic<int> dropped{0};
    std::atomic_flag flushing = ATOMIC_FLAG_INIT;

private:
    static constexpr std::size_t kLines = 128;

    struct Cell {
        std::atomic<std::size_t> sequence;
        char text[kLineSize];
    };

    Cell cells[kLines] = {};
    std::atomic<std::size_t> enqueuePosition{0};
    std::size_t dequeuePosition = 0;
};

DeferredLog deferredLog;

// A render thread's message waits in the buffer while the log writes to a file or to stderr (or before
// the first message chose where it goes); a test sink takes it at once.
bool defersHere() {
    return onRenderThread && !platform::debugOutputHasSink();
}

bool goesNowhere() {
    return !logFirstCall.load() && logFile.load() == nullptr && !platform::debugOutputIsOn();
}

// One render-thread message, collected whole and then handed to the buffer.
class DeferredLine final : public TextSink {
public:
    void put(char c) override {
        if (length < DeferredLog::kLineSize - 1) buffer[length++] = c;
    }

    void putWhole(const char* text, int count) override {
        const std::size_t size =
            std::min<std::size_t>(static_cast<std::size_t>(count), DeferredLog::kLineSize - 1 - length);
        std::memcpy(buffer + length, text, size);
        length += size;
    }

    void submit() {
        if (goesNowhere()) return;
        if (!deferredLog.push(buffer, length)) deferredLog.dropped.fetch_add(1, std::memory_order_relaxed);
    }

private:
    char buffer[DeferredLog::kLineSize];
    std::size_t length = 0;
};

// Counts the message; false once the cap is reached. The first message chooses the destination.
bool beginMessage() {
    if (logCount.load(std::memory_order_relaxed) > kLastMessage) return false;
    logCount.fetch_add(1, std::memory_order_relaxed);
    if (logFirstCall.exchange(false)) {
        try {
            chooseDestination();
        } catch (...) {
            std::fputs("log destination could not be determined\n", stderr);
        }
    }
    return true;
}

// One message under construction, written out in pieces.
class LogLine final : public TextSink {
public:
    LogLine() : file(logFile.load()) {}

    void put(char c) override {
        buffer[length++] = c;
        if (c == '\r' || c == '\n' || length > kPieceLength) writePiece();
    }

    // Numbers stay whole, so a piece may grow beyond 251 characters, but never beyond the buffer.
    void putWhole(const char* text, int count) override {
        const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(count), kRoom - kPieceLength);
        if (length + size >= kRoom) writePiece();
        std::memcpy(buffer + length, text, size);
        length += size;
    }

    void finish() {
        buffer[length] = 0;
        if (file == nullptr) {
            platform::debugOutput(buffer);
            platform::debugOutput("\n");
            return;
        }
        std::fputs(buffer, file);
        if (length > 0 && buffer[length - 1] != '\n') std::fputs("\n", file);
        std::fflush(file);
    }

private:
    void writePiece() {
        buffer[length] = 0;
        if (file != nullptr) {
            std::fputs(buffer, file);
            std::fflush(file);
        } else {
            platform::debugOutput(buffer);
        }
        length = 0;
    }

    static constexpr std::size_t kRoom = 500;
    std::FILE* const file;
    char buffer[kRoom + 1];
    std::size_t length = 0;
};

} // namespace

namespace AM_STD {

RenderLogScope::RenderLogScope() noexcept : previous(onRenderThread) {
    onRenderThread = true;
}

RenderLogScope::~RenderLogScope() {
    onRenderThread = previous;
}

void flushDeferredLog() noexcept {
    if (onRenderThread || deferredLog.flushing.test_and_set(std::memory_order_acquire)) return;
    char text[DeferredLog::kLineSize];
    while (deferredLog.pop(text))
        debugPrint(text);
    const int dropped = deferredLog.dropped.exchange(0, std::memory_order_relaxed);
    if (dropped > 0) debugPrintf("Warning: %d log messages of the audio thread were dropped", dropped);
    deferredLog.flushing.clear(std::memory_order_release);
}

void restartMessageCount() noexcept {
    logCount.store(0, std::memory_order_relaxed);
}

int debugPrint(const char* text) noexcept {
    if (text == nullptr) return 0;
    if (defersHere()) {
        DeferredLine line;
        while (*text != 0)
            line.put(*text++);
        line.submit();
        return 0;
    }
    if (!beginMessage()) return 0;
    LogLine line;
    while (*text != 0)
        line.put(*text++);
    line.finish();
    return 0;
}

void debugPrintv(const char* format, ArgList args) noexcept {
    if (format == nullptr) return;
    if (defersHere()) {
        DeferredLine line;
        detail::formatText(line, format, args, detail::Dialect::Log);
        line.submit();
        return;
    }
    if (!beginMessage()) return;
    LogLine line;
    detail::formatText(line, format, args, detail::Dialect::Log);
    line.finish();
}

int test_Float(const char* checkName, float value) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u) {
        const bool notANumber = (bits & 0x007FFFFFu) != 0;
        if (checkName != nullptr)
            debugPrintf(notANumber ? "test_Float NaN at check %s" : "test_Float infinity at check %s",
                        checkName);
        return notANumber ? 2 : 1;
    }
    if (exponent == 0 && bits != 0) debugPrintf("test_Float denormal at check %s", checkName);
    if (std::fabs(value) <= kBigValue) return 0;
    if (checkName != nullptr) {
        char text[AM_STD::kMaxNumberText + 64];
        AM_STD::sprintf(text, "%.6f - %s", static_cast<double>(value), checkName);
        debugPrintf("test_Float BIGZAHL at %s", text);
    }
    return 3;
}

std::FILE* openLogFile(const std::filesystem::path& folder, std::filesystem::path& outPath, bool forWriting) {
    outPath = folder / kLogFileName;
    char note[1024];
    std::snprintf(note, sizeof note, "log path:'%s'\n", outPath.c_str());
    platform::debuggerNote(note);
    return platform::openRegularFileStream(outPath, forWriting);
}

void assertFailed(const char* text) {
    debugPrint(text);
    throw text;
}

} // namespace AM_STD
