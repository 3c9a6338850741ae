/*
 * Renders shaded cables on a single background thread. submit puts a job in a list guarded by one
 * mutex and wakes the worker, which takes jobs from the front and runs them with that mutex
 * released. The finished pixel runs go into the job's image under the image's own mutex. The
 * running pointer and the idle condition let other threads wait for a job that has already left
 * the list.
 */
#include "AM_View/cables/AM_WireCache.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <stop_token>
#include <thread>

#include "AM_View/cables/AM_WirePainter.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadName.h"

namespace {

struct WireCacheShared {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::condition_variable_any idle;
    std::deque<AM_WireCacheJob> jobs;
    // Points at the worker's local job while it renders. It is set and cleared under the mutex,
    // and cleared before that job is destroyed.
    const AM_WireCacheJob* running = nullptr;
    // Last, so that it stops and joins before the list it reads goes.
    std::jthread worker;
};

WireCacheShared& shared() {
    static WireCacheShared list;
    return list;
}

void wireCacheLoop(const std::stop_token& stop) {
    platform::nameCurrentThread("wire paint");
    WireCacheShared& s = shared();
    for (;;) {
        std::unique_lock hold(s.mutex);
        s.wake.wait(hold, stop, [&s] { return !s.jobs.empty(); });
        // Tested before a job is taken, so a stop request leaves the waiting jobs in the list.
        if (stop.stop_requested()) {
            AM_STD::debugPrint("WireCacheUpdater interrupted");
            return;
        }
        const AM_WireCacheJob job = std::move(s.jobs.front());
        s.jobs.pop_front();
        s.running = &job;
        // Rendering without the lock lets submit and countQueued go on meanwhile.
        hold.unlock();
        job.run();
        hold.lock();
        // Must be cleared before the notification, since the waiters' conditions read it.
        s.running = nullptr;
        s.idle.notify_all();
    }
}

bool waitingFor(const WireCacheShared& s, const void* key, bool byEditor) {
    return s.running != nullptr && (byEditor ? s.running->editor : s.running->input) == key;
}

// The waiting jobs go first, or the worker could take one of them next. The caller then blocks for
// at most the rest of one rendering of this key.
void discard(const void* key, bool byEditor) {
    WireCacheShared& s = shared();
    std::unique_lock hold(s.mutex);
    std::erase_if(s.jobs,
                  [&](const AM_WireCacheJob& job) { return (byEditor ? job.editor : job.input) == key; });
    s.idle.wait(hold, [&] { return !waitingFor(s, key, byEditor); });
}

} // namespace

void AM_WireCacheJob::run() const {
    AM_Context context;
    // Rounded up so that a partial pixel at the edge is kept: a width of 33.3 at scale 1.5 is
    // 49.95 and gives 50.
    const auto w = static_cast<int32_t>(std::ceil(rect.width * scale));
    const auto h = static_cast<int32_t>(std::ceil(rect.height * scale));
    // An empty or oversized picture is not rendered; the image keeps its former runs and only busy
    // is cleared.
    if (w > 0 && h > 0 && w <= AM_Context::kMaxSide && h <= AM_Context::kMaxSide) {
        context.setSize(w, h);
        context.setScale(scale, static_cast<float>(w), static_cast<float>(h));
        // Moves the corner of rect to pixel 0, 0 of the offscreen context.
        context.setOrigin(-rect.x * scale, -rect.y * scale);
        AM_WirePainter::Shading shade{shading[0], shading[1], shading[2], shading[3]};
        AM_WirePainter::paintFilled(&context, path.data(), static_cast<int32_t>(path.size()), colour, true,
                                    width, alpha, &shade);
        // Taken only after the painting, so readers of the image wait just for the compression. It
        // ends with the block, before the same mutex is locked again below.
        const std::scoped_lock hold(image->mutex);
        image->image.compress(context);
        image->valid = true;
        image->shown = false;
        image->scale = scale;
        image->rect = rect;
    }
    const std::scoped_lock hold(image->mutex);
    image->busy = false;
}

namespace AM_WireCache {

void submit(AM_WireCacheJob job) {
    WireCacheShared& s = shared();
    const std::scoped_lock hold(s.mutex);
    // Not joinable means never started or taken over by stopWorker. A thread started here has to
    // wait for the mutex and then finds the job already queued.
    if (!s.worker.joinable()) {
        AM_STD::debugPrint("start new WireCacheUpdater thread");
        s.worker = std::jthread(wireCacheLoop);
    }
    // Only a waiting job is replaced; one that is already running finishes and the new one follows
    // it.
    std::erase_if(s.jobs, [&](const AM_WireCacheJob& queued) { return queued.input == job.input; });
    s.jobs.push_back(std::move(job));
    s.wake.notify_one();
}

void discardInput(const void* input) {
    discard(input, false);
}

void discardEditor(const void* editor) {
    discard(editor, true);
}

void stopWorker() {
    WireCacheShared& s = shared();
    std::jthread stopping;
    {
        const std::scoped_lock hold(s.mutex);
        if (!s.worker.joinable()) return;
        AM_STD::debugPrint("killing wirePaintWorker thread");
        stopping = std::move(s.worker);
        stopping.request_stop();
    }
    // Joined outside the lock, because the worker needs the mutex to finish its job and to see the
    // stop request; joining with it held would deadlock.
    stopping.join();
    AM_STD::debugPrint("WirePaintWorker killed");
}

bool isWorkerRunning() {
    WireCacheShared& s = shared();
    const std::scoped_lock hold(s.mutex);
    return s.worker.joinable();
}

int32_t countQueued() {
    WireCacheShared& s = shared();
    const std::scoped_lock hold(s.mutex);
    return static_cast<int32_t>(s.jobs.size());
}

void waitIdle() {
    WireCacheShared& s = shared();
    std::unique_lock hold(s.mutex);
    // Without a worker nothing would ever empty the list.
    s.idle.wait(hold, [&s] { return !s.worker.joinable() || (s.jobs.empty() && s.running == nullptr); });
}

} // namespace AM_WireCache
