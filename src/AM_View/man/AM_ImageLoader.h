#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AM_View/graphics/AM_PngImage.h"

// The editor's background image decoder. The GUI thread hands it the list of files to decode; its own
// thread waits half a second (so that opening the editor comes first), then decodes them one by one, a
// short pause between files, into results that the GUI thread takes on its tick and attaches to the
// graphics itself. The loader thread touches nothing of the editor: no control, no graphic, no view
// manager; it reads the files and the list it was given, and its results go through one mutex.
// [GUI thread] for every operation unless said otherwise.
class AM_ImageLoader {
public:
    struct Job {
        std::filesystem::path path;
        double screenGamma = 2.2;
    };
    struct Result {
        std::size_t job = 0; // the index into the list start was given
        bool decoded = false;
        AM_PixelMap pixels;
    };

    static constexpr int32_t kStartDelayMs = 500;
    static constexpr int32_t kPauseMs = 10;

    AM_ImageLoader() = default;
    // Stops and joins the thread.
    ~AM_ImageLoader();
    AM_ImageLoader(const AM_ImageLoader&) = delete;
    AM_ImageLoader& operator=(const AM_ImageLoader&) = delete;

    // Starts a thread for `jobs` unless one runs (the running flag moves from false to true by
    // compare-and-swap); false when one runs. A thread that has ended is joined first.
    bool start(std::vector<Job> jobs, int32_t startDelayMs = kStartDelayMs);
    // Clears the running flag, wakes the thread and joins it. Changes nothing when none was started.
    void stop();
    // [any thread]
    bool isRunning() const { return running.load(); }
    // The results decoded since the last call.
    std::vector<Result> takeResults();

private:
    // [worker thread]
    void run(int32_t startDelayMs);
    // Waits `ms` unless stopped first; false when stopped. [worker thread]
    bool pause(int32_t ms);

    std::atomic<bool> running{false};
    std::thread thread;
    // Written before the thread starts, read only by it until it is joined.
    std::vector<Job> jobs;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Result> results;
};
