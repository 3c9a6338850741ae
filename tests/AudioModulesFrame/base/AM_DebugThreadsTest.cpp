// The debug log's hand-over from the audio thread to the idle flush, with both running at once. Run under
// ThreadSanitizer as well.
#include "AudioModulesFrame/base/AM_Debug.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/posix/DebugOutput.h"

namespace {

namespace fs = std::filesystem;

// A desktop with a log file, in a freshly started copy of the test program, where the log has not chosen
// its destination yet.
class DebugLogThreads : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("wendelgram-log-threads-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "Desktop");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        std::ofstream created(logPath());
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path logPath() const { return home / "Desktop" / "Wendelgram.data.log"; }

    fs::path home;
};

// Every message of the render thread is either written, in order, or counted as dropped.
TEST_F(DebugLogThreads, EveryAudioThreadMessageIsWrittenInOrderOrCounted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::setDebugOutputSink(nullptr, nullptr);
            AM_STD::debugPrint("start");
            constexpr int kMessages = 5000;
            std::atomic<bool> rendering{true};
            std::thread idle([&] {
                while (rendering.load())
                    AM_STD::flushDeferredLog();
            });
            {
                const AM_STD::RenderLogScope render;
                for (int i = 0; i < kMessages; ++i) {
                    AM_STD::debugPrintf("render %d", i);
                    if (i % 64 == 0) std::this_thread::yield();
                }
            }
            rendering = false;
            idle.join();
            AM_STD::flushDeferredLog();

            std::ifstream file(logPath());
            std::string line;
            int written = 0;
            int dropped = 0;
            int last = -1;
            bool ordered = true;
            while (std::getline(file, line)) {
                int number = 0;
                if (std::sscanf(line.c_str(), "render %d", &number) == 1) {
                    ordered = ordered && number > last;
                    last = number;
                    ++written;
                } else if (std::sscanf(line.c_str(), "Warning: %d log messages", &number) == 1) {
                    dropped += number;
                }
            }
            fs::remove_all(home);
            std::exit(ordered && written + dropped == kMessages && written > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
