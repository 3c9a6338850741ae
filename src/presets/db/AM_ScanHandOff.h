#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"

namespace AM_Presets {

// The batches of a full scan on their way from the thread that walks the folders and reads the files to
// the thread that writes the rows, so that the next batch is read while the last one is written. At most
// `capacity` batches wait: the reader waits for the writer beyond that, so the scan's memory stays that
// of a few batches whatever the library's size. Either side may end the hand-off: the reader when no
// batch follows (close), the writer when it takes no more (stop: a write failed, or the scan was asked to
// stop), which lets a reader waiting to hand on a batch go at once.
class ScanHandOff {
public:
    explicit ScanHandOff(std::size_t capacity) : capacity(capacity) {}

    // Hands the batch on (taking its records) once fewer than `capacity` wait; false, the batch left
    // as it was, when the writer stopped. [worker thread] The reader's.
    bool put(std::vector<ScanRecord>& batch);
    // No batch follows. [worker thread] The reader's.
    void close();
    // The next batch, in the order they were put; false when the reader closed and none waits, or
    // after stop. [worker thread] The writer's.
    bool take(std::vector<ScanRecord>& batch);
    // Takes no more batches; the waiting ones are dropped. [worker thread] The writer's.
    void stop();

private:
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<ScanRecord>> waiting; // under mutex
    bool closed = false;                         // under mutex
    bool stopped = false;                        // under mutex
};

} // namespace AM_Presets
