/*
 * Exercises the debug log: how messages are formatted, cut into pieces and routed either to the
 * debugger output or to a log file on the desktop. Captures take over the debugger output for as
 * long as they live. The destination is settled by a process's first message and the message limit
 * counts per process, so tests of either run their body in a fresh process, with the files
 * prepared before the first message.
 */
#include "AudioModulesFrame/base/AM_Debug.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/posix/DebugOutput.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// Records each piece the log hands to the debugger output.
class PieceCapture {
public:
    // The sink keeps this object's address, hence the deleted copy: a copy's destructor would
    // unhook the sink while the original still waits for pieces.
    PieceCapture() { platform::setDebugOutputSink(&PieceCapture::append, this); }
    ~PieceCapture() { platform::setDebugOutputSink(nullptr, nullptr); }
    PieceCapture(const PieceCapture&) = delete;
    PieceCapture& operator=(const PieceCapture&) = delete;

    std::vector<std::string> pieces;

private:
    static void append(const char* piece, void* user) {
        static_cast<PieceCapture*>(user)->pieces.emplace_back(piece);
    }
};

// A home folder of its own with a desktop, set before the first log message of the process.
class LogDestination : public ::testing::Test {
protected:
    // The process id keeps test processes running at once apart, and the removal clears what an
    // earlier process with the same id left. XDG_CONFIG_HOME is unset so that the real user's
    // directory settings cannot move the desktop.
    void SetUp() override {
        home = fs::temp_directory_path() / ("wendelgram-log-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(desktop());
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path desktop() const { return home / "Desktop"; }

    // The body's process removes the home folder itself once the body is through. The leading ::
    // is needed because this member hides the global helper of the same name and would otherwise
    // call itself.
    template <class Body> void expectInFreshProcess(Body body) {
        ::expectInFreshProcess([&] {
            body();
            fs::remove_all(home);
        });
    }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next log message looks for the file.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // A missing file reads as an empty string, so a match with non-empty text also shows that the
    // file exists.
    static std::string read(const fs::path& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    fs::path home;
    // As a member it is in place before SetUp runs, so it also catches the first message.
    LogCapture debugger;
};

TEST(Assertion, LogsTheFixedTextAndThrowsIt) {
    LogCapture log;
    // The assertion must stay exactly two lines below this one, or the expected line number is
    // off.
    const int line = __LINE__ + 2;
    try {
        AM_ASSERT(1 + 1 == 3, "Arithmetic broke");
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_EQ(text, "Assert failed at AudioModulesFrame/base/AM_DebugTest.cpp line " +
                            std::to_string(line) + ": \"Arithmetic broke\"");
    }
    EXPECT_TRUE(log.contains("Assert failed at "));
}

TEST(DebugLog, WritesLongMessagesInPiecesOf251Characters) {
    PieceCapture capture;
    AM_STD::debugPrint(std::string(600, 'a').c_str());
    // 600 characters make 251 + 251 + 98, and the line end that the log adds is a piece of its
    // own.
    ASSERT_EQ(capture.pieces.size(), 4u);
    EXPECT_EQ(capture.pieces[0].size(), 251u);
    EXPECT_EQ(capture.pieces[1].size(), 251u);
    EXPECT_EQ(capture.pieces[2].size(), 98u);
    EXPECT_EQ(capture.pieces[3], "\n");
}

TEST(DebugLog, EndsAPieceAtEveryLineEnd) {
    PieceCapture capture;
    AM_STD::debugPrintf("one\r\ntwo %d\n", 2);
    // Both \r and \n end a piece. After the message's own final \n an empty rest is still handed
    // over, followed by the line end the log adds.
    EXPECT_EQ(capture.pieces, (std::vector<std::string>{"one\r", "\n", "two 2\n", "", "\n"}));
}

TEST(DebugLog, WritesTheLogsConversions) {
    LogCapture log;
    const float four[] = {1.0f, -2.5f, 0.125f, 3.0f};
    // A null string prints as NULL. %m writes a note name with octaves counted from 0: 62 = 5 * 12
    // + 2 gives D5. %.0f turns 2.7 into 2, so the digits are cut, not rounded.
    AM_STD::debugPrintf("%s|%m|%m|%x|%X|%f|%.0f|%c", static_cast<const char*>(nullptr), 62, 0, 255, 255, 1.5,
                        2.7, 'z');
    // %v and %R read four floats through a pointer without being given a length, so the array
    // needs at least four elements.
    AM_STD::debugPrintf("%v|%R|%R", four, four, static_cast<const float*>(nullptr));
    // The unknown %q disappears together with the b after it and uses up no argument: the nullptr
    // is still there for %S.
    AM_STD::debugPrintf("a%qbc|100%%|%S", nullptr);
    EXPECT_EQ(log.text(), "NULL|D5|C0|ff|FF|1.50|2|z\n"
                          "1.00 -2.50 0.12 3.00|[1.00, -2.50, 0.12, 3.00]|[NULL]\n"
                          "ac|100%|NULL\n");
}

TEST(DebugLog, WritesAPlaceholderForAMissingArgumentAndNeverThrows) {
    LogCapture log;
    // Five conversions share one argument: the first %d takes the 1 and the other four print [?].
    EXPECT_NO_THROW(AM_STD::debugPrintf("ERROR: %d of %d in '%s' at %f %v", 1));
    EXPECT_EQ(log.text(), "ERROR: 1 of [?] in '[?]' at [?] [?]\n");
}

TEST(DebugLog, TakesPercentLiterallyInPlainText) {
    LogCapture log;
    AM_STD::debugPrint("Warning: 100%d done");
    EXPECT_EQ(log.text(), "Warning: 100%d done\n");
}

TEST(DebugLog, ReportsNonFiniteAndBigValuesBeforeTheMessage) {
    LogCapture log;
    // 1e39 is a valid double but beyond the float range, so it is reported and printed as
    // infinity.
    AM_STD::debugPrintf("value %f", 1e39);
    AM_STD::debugPrintf("value %f", 250000.0);
    AM_STD::debugPrintf("value %f", -std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(log.text(), "test_Float infinity at check printfdouble\nvalue inf\n"
                          "test_Float BIGZAHL at 250000.000000 - printfdouble\nvalue 250000.00\n"
                          "test_Float NaN at check printfdouble\nvalue NaN\n");
}

TEST(DebugLog, ClassifiesFloats) {
    LogCapture log;
    // The result is 0 for an ordinary value, 1 for infinity, 2 for NaN and 3 for a big magnitude
    // of either sign. With a null name nothing is logged, as the empty text below shows.
    EXPECT_EQ(AM_STD::test_Float(nullptr, 1.0f), 0);
    EXPECT_EQ(AM_STD::test_Float(nullptr, -std::numeric_limits<float>::infinity()), 1);
    EXPECT_EQ(AM_STD::test_Float(nullptr, std::numeric_limits<float>::quiet_NaN()), 2);
    EXPECT_EQ(AM_STD::test_Float(nullptr, -100001.0f), 3);
    EXPECT_EQ(log.text(), "");
    // 1e-40 lies below the smallest normal float, about 1.18e-38. It is logged as denormal but
    // still returns 0.
    EXPECT_EQ(AM_STD::test_Float("check", 1e-40f), 0);
    EXPECT_EQ(log.text(), "test_Float denormal at check check\n");
}

TEST(DebugLog, ReadsValuesThroughReferences) {
    LogCapture log;
    AM_STD::debugPrintfRef("%d/%d", 3, 4);
    EXPECT_EQ(log.text(), "3/4\n");
}

TEST(DebugLog, WritesAtMost100001MessagesPerProcess) {
    expectInFreshProcess([] {
        PieceCapture capture;
        for (int i = 0; i < 100005; ++i)
            AM_STD::debugPrintf("%d", i);
        // Messages 0 to 100000 get through with two pieces each, text and line end, so the last
        // text has index 200000; the final four messages vanish.
        ASSERT_EQ(capture.pieces.size(), 2u * 100001);
        EXPECT_EQ(capture.pieces[2 * 100000], "100000");
    });
}

TEST_F(LogDestination, WritesNothingToDiskWithoutFileOrMarker) {
    expectInFreshProcess([&] {
        AM_STD::debugPrint("hello");
        EXPECT_EQ(debugger.text(), "hello\n");
        EXPECT_TRUE(fs::is_empty(desktop()));
    });
}

TEST_F(LogDestination, ReplacesTheContentOfAnExistingLogFile) {
    expectInFreshProcess([&] {
        write(desktop() / "Wendelgram.data.log", "old content\n");
        AM_STD::debugPrint("first");
        // The message brings its own line end and the file gets no second one, unlike the debugger
        // output in EndsAPieceAtEveryLineEnd.
        AM_STD::debugPrintf("second %d\n", 2);
        EXPECT_EQ(read(desktop() / "Wendelgram.data.log"), "first\nsecond 2\n");
        EXPECT_EQ(debugger.text(), "");
    });
}

TEST_F(LogDestination, CreatesTheLogFileInsideAMarkerFolder) {
    expectInFreshProcess([&] {
        // The folder alone is enough: unlike on the desktop itself, the log file need not exist
        // beforehand.
        fs::create_directory(desktop() / "zivo-log");
        AM_STD::debugPrint("into the folder");
        EXPECT_EQ(read(desktop() / "zivo-log" / "Wendelgram.data.log"), "into the folder\n");
        EXPECT_EQ(debugger.text(), "");
    });
}

TEST_F(LogDestination, IgnoresAMarkerThatIsAPlainFile) {
    expectInFreshProcess([&] {
        write(desktop() / "zivo-log", "");
        AM_STD::debugPrint("nowhere on disk");
        EXPECT_EQ(debugger.text(), "nowhere on disk\n");
        EXPECT_FALSE(fs::exists(desktop() / "Wendelgram.data.log"));
    });
}

TEST_F(LogDestination, FindsTheDesktopNamedInTheUserDirectories) {
    expectInFreshProcess([&] {
        const fs::path config = home / "config";
        fs::create_directories(config);
        fs::create_directories(home / "Schreibtisch");
        // The log has to skip the comment line and expand $HOME to find the folder. The plain
        // Desktop folder exists too, but holds no log file.
        write(config / "user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        write(home / "Schreibtisch" / "Wendelgram.data.log", "");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        AM_STD::debugPrint("localised desktop");
        EXPECT_EQ(read(home / "Schreibtisch" / "Wendelgram.data.log"), "localised desktop\n");
    });
}

// The audio thread never writes the file itself: its messages wait for the idle flush, in order, and the
// ones that found the buffer full are counted in one line.
TEST_F(LogDestination, AudioThreadMessagesWaitForTheIdleFlushAndAFullBufferIsCounted) {
    expectInFreshProcess([&] {
        platform::setDebugOutputSink(nullptr, nullptr);
        const fs::path log = desktop() / "Wendelgram.data.log";
        write(log, "");
        // Logged outside the render scope, so it is written at once and the file is already open
        // when the deferred messages come.
        AM_STD::debugPrint("before");
        std::string expected = "before\n";
        {
            const AM_STD::RenderLogScope render;
            for (int i = 0; i < 200; ++i)
                AM_STD::debugPrintf("render %d", i);
            // Inside the scope this thread counts as the audio thread, so the flush must write
            // nothing, as the read after the block confirms.
            AM_STD::flushDeferredLog(); // not on the audio thread
        }
        EXPECT_EQ(read(log), expected);
        AM_STD::flushDeferredLog();
        // The buffer holds 128 messages: the earliest, 0 to 127, are kept, and the remaining 200 -
        // 128 = 72 are only counted.
        for (int i = 0; i < 128; ++i)
            expected += "render " + std::to_string(i) + "\n";
        expected += "Warning: 72 log messages of the audio thread were dropped\n";
        EXPECT_EQ(read(log), expected);
        // The first flush also reset the count of dropped messages, so the warning is not
        // repeated.
        AM_STD::flushDeferredLog();
        EXPECT_EQ(read(log), expected) << "nothing left to write";
    });
}

// Where the log goes is a note for the debugger output, not for every user's stderr.
TEST_F(LogDestination, NotesTheDestinationOnlyWhenTheDebuggerOutputIsStderr) {
    expectInFreshProcess([&] {
        ::unsetenv("WENDELGRAM_LOG");
        ::testing::internal::CaptureStderr();
        AM_STD::debugPrint("first");
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(written.find("checking deskTopFile at"), std::string::npos) << written;
        EXPECT_EQ(written.find("log path:"), std::string::npos) << written;
        EXPECT_EQ(debugger.text(), "first\n");
    });
}

// A FIFO there would make the open wait forever, a link would have the log overwrite another file: only a
// regular file takes the log, anything else leaves the messages on the debugger output.
TEST_F(LogDestination, OpensOnlyARegularFileNeverWaitingOnOrWritingThroughOtherEntries) {
    expectInFreshProcess([&] {
        ASSERT_EQ(::mkfifo((desktop() / "Wendelgram.data.log").c_str(), 0600), 0);
        AM_STD::debugPrint("not into the FIFO");
        EXPECT_EQ(debugger.text(), "not into the FIFO\n");
        EXPECT_TRUE(fs::is_fifo(desktop() / "Wendelgram.data.log"));
    });
    // Another process, because the first message of the previous one has already settled its
    // destination.
    expectInFreshProcess([&] {
        write(home / "precious.txt", "keep me\n");
        fs::create_symlink(home / "precious.txt", desktop() / "Wendelgram.data.log");
        AM_STD::debugPrint("not through the link");
        EXPECT_EQ(debugger.text(), "not through the link\n");
        EXPECT_EQ(read(home / "precious.txt"), "keep me\n");
    });
    // The file inside the marker folder falls under the same rule as the one on the desktop.
    expectInFreshProcess([&] {
        fs::create_directory(desktop() / "zivo-log");
        write(home / "precious.txt", "keep me\n");
        fs::create_symlink(home / "precious.txt", desktop() / "zivo-log" / "Wendelgram.data.log");
        AM_STD::debugPrint("not through the link in the folder");
        EXPECT_EQ(read(home / "precious.txt"), "keep me\n");
    });
}

// Its old content is replaced, so the user is told once where the log goes; without a file nothing is said.
TEST_F(LogDestination, SaysOnceOnStandardErrorWhereTheLogGoes) {
    expectInFreshProcess([&] {
        write(desktop() / "Wendelgram.data.log", "old content\n");
        ::testing::internal::CaptureStderr();
        AM_STD::debugPrint("first");
        AM_STD::debugPrint("second");
        // The exact comparison covers both messages: the note appears once, and neither message
        // shows up on stderr.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Wendelgram: logging to " + (desktop() / "Wendelgram.data.log").string() + "\n");
    });
    expectInFreshProcess([&] {
        ::testing::internal::CaptureStderr();
        AM_STD::debugPrint("first");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    });
}

TEST(DebugLog, AcceptsEveryCommonArgumentType) {
    LogCapture log;
    char array[] = "array";
    char* mutableText = array;
    const std::string text = "string";
    const long long big = -5000000000LL;
    const int value = 7;
    // The argument's type decides, not the letter: %d prints -5000000000 in full, true as 1 and
    // 'A' as 65, and %s takes a literal, a char pointer, an array or a std::string.
    AM_STD::debugPrintf("%d %u %d %u %d %u %d %c %f %f %s %s %s %s %d", -1, 2u, big, 18446744073709551615ULL,
                        -3L, std::size_t{4}, true, 'c', 0.5f, 0.25, "literal", mutableText, array, text, 'A');
    AM_STD::debugPrintf("%X", &value);
    // Only part of the log is compared because the pointer printed by %X differs from run to run.
    EXPECT_TRUE(log.contains(
        "-1 2 -5000000000 18446744073709551615 -3 4 1 c 0.50 0.25 literal array array string 65\n"));
}

} // namespace
