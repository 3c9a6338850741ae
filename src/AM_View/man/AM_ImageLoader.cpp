/*
 * Decodes a list of images on a worker thread and collects the results under a mutex. start
 * launches run, which pauses before the first file and after each one; those pauses are where stop
 * takes effect, so a file being decoded is finished and its result kept.
 */
#include "AM_View/man/AM_ImageLoader.h"

#include <chrono>
#include <utility>

#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"

AM_ImageLoader::~AM_ImageLoader() {
    stop();
}

bool AM_ImageLoader::start(std::vector<Job> list, int32_t startDelayMs) {
    bool idle = false;
    if (!running.compare_exchange_strong(idle, true)) return false;
    // A thread that ended by itself is still joinable, and assigning over a joinable std::thread
    // terminates the process.
    if (thread.joinable()) thread.join();
    jobs = std::move(list);
    thread = std::thread([this, startDelayMs] { run(startDelayMs); });
    return true;
}

void AM_ImageLoader::stop() {
    {
        // Under the mutex, so that the thread cannot miss the wake-up between its test and its wait.
        const std::lock_guard<std::mutex> lock(mutex);
        running.exchange(false);
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

std::vector<AM_ImageLoader::Result> AM_ImageLoader::takeResults() {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(results, {});
}

bool AM_ImageLoader::pause(int32_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before waiting and after each wake-up, so an earlier stop returns at
    // once and a spurious wake-up does not shorten the pause.
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running.load(); });
}

void AM_ImageLoader::run(int32_t startDelayMs) {
    AM_STD::setThreadName("image-loader");
    if (pause(startDelayMs)) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            Result result;
            result.job = i;
            std::string error;
            result.decoded = AM_PngImage::loadFile(jobs[i].path, jobs[i].screenGamma, result.pixels, error);
            if (!result.decoded)
                AM_STD::debugPrintf("problem reading '%s': %s", jobs[i].path.string().c_str(), error.c_str());
            {
                const std::lock_guard<std::mutex> lock(mutex);
                results.push_back(std::move(result));
            }
            if (!pause(kPauseMs)) break;
        }
    }
    running.exchange(false);
}
