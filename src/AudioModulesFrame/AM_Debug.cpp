#include "AudioModulesFrame/AM_Debug.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "AudioModulesFrame/AM_STD.h"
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

// Looks on the desktop for the log file or the marker entry. Only a regular file is ever opened (no link
// followed, no FIFO waited on: platform::openRegularFileStream), and when the log goes into a file, one
// line on stderr says where: the file's old content is replaced, which a user must be able to see.
void chooseDestination() {
    const auto desktop = platform::desktopFolder();
    if (!desktop) return;
    std::filesystem::path path;
    std::FILE* existing = AM_STD::openLogFile(*desktop, path, false);
    if (existing != nullptr) {
        std::fclose(existing);
        logFile = AM_STD::openLogFile(*desktop, path, true);
        if (logFile.load() == nullptr)
            std::fprintf(stderr, "Wendelgram: cannot write the log file %s\n", path.c_str());
    } else {
        const std::filesystem::path marker = *desktop / kMarkerName;
        std::error_code error;
        const auto type = std::filesystem::status(marker, error).type();
        if (type == std::filesystem::file_type::none || type == std::filesystem::file_type::not_found) return;
        logFile = AM_STD::openLogFile(marker, path, true);
    }
    if (logFile.load() != nullptr) std::fprintf(stderr, "Wendelgram: logging to %s\n", path.c_str());
}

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

int debugPrint(const char* text) noexcept {
    if (text == nullptr || !beginMessage()) return 0;
    LogLine line;
    while (*text != 0)
        line.put(*text++);
    line.finish();
    return 0;
}

void debugPrintv(const char* format, ArgList args) noexcept {
    if (format == nullptr || !beginMessage()) return;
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
    return platform::openRegularFileStream(outPath, forWriting);
}

void assertFailed(const char* text) {
    debugPrint(text);
    throw text;
}

} // namespace AM_STD
