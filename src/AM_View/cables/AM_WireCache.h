#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/draw/AM_Rect.h"
#include "AM_View/graphics/AM_ViewCompressedImageData.h"

// The shaded ("natural") cable of one input, rendered off the GUI thread: the runs of its pixels at the
// editor's scale, whether they hold a finished rendering, whether that was copied to the screen, and
// whether a job for it waits or runs. The worker writes it under `mutex`; the GUI thread reads it under
// `mutex`. [any thread]
struct AM_WireCacheImage {
    mutable std::mutex mutex;
    AM_ViewCompressedImageData image;
    bool valid = false;
    bool shown = false;
    bool busy = false;
    // The device-pixel origin of the runs (the repaint rectangle's corner times the scale).
    float scale = 1;
    AM_Rect rect;
};

// One rendering for the worker: everything copied, nothing of the editor referred to but the image it
// fills and the keys that let an input or an editor take its jobs back.
struct AM_WireCacheJob {
    const void* editor = nullptr;
    const void* input = nullptr;
    std::shared_ptr<AM_WireCacheImage> image;
    std::vector<vec2> path;
    float colour[4] = {};
    AM_Rect rect;
    float width = 3;
    float scale = 1;
    float alpha = 1;
    // The shading at the time of the request.
    float shading[4] = {};

    // Renders the tube shaded into an offscreen context of the job's own and replaces the image's runs;
    // the image stays busy until then. [worker thread]
    void run() const;
};

// The job list and the one "wire paint" worker of the process, which waits on a condition variable for a
// job or a stop request. [GUI thread] for all functions but `run`.
namespace AM_WireCache {

// Queues `job` behind the others, replacing a waiting job of the same input; starts the worker when none
// runs ("start new WireCacheUpdater thread").
void submit(AM_WireCacheJob job);
// Removes the waiting jobs of `input` and waits for its running one to finish.
void discardInput(const void* input);
// The same for every job of `editor`.
void discardEditor(const void* editor);
// Stops the worker and joins it (the jobs stay queued for the next one).
void stopWorker();
bool isWorkerRunning();
int32_t countQueued();
// Waits until no job waits or runs (tests and the benchmark).
void waitIdle();

} // namespace AM_WireCache
