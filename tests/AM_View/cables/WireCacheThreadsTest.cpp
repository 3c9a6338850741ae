// The "wire paint" worker renders shaded cables while the GUI thread destroys inputs and closes editors:
// no job outlives its input, and one input's going leaves the worker running for the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "AM_View/cables/AM_WireCache.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/WireRig.h"

namespace {

void connectAll(WireRig& rig) {
    rig.setFromOutside("CabA", 1);
    rig.setFromOutside("CabB", 2);
    rig.setFromOutside("CabC", 3);
}

TEST(WireCacheThreads, ShadedCablesRenderOnTheWorkerAndShowFromTheCache) {
    WireRig rig;
    AM_Wires::state().wireWeight = AM_Wires::kNatural;
    connectAll(rig);
    AM_View_WireIn* b = rig.in("InB");
    b->requestCacheUpdate();
    EXPECT_TRUE(AM_WireCache::isWorkerRunning());
    AM_WireCache::waitIdle();
    EXPECT_FALSE(b->isCacheBusy());
    {
        const std::scoped_lock hold(b->getCacheImage()->mutex);
        EXPECT_TRUE(b->getCacheImage()->valid);
        EXPECT_FALSE(b->getCacheImage()->image.getRuns().empty());
        EXPECT_FALSE(b->getCacheImage()->shown);
    }
    // The boss's timer asks for the repaint that copies the finished image; the copy shows it.
    rig.in("InA")->timer();
    AM_WireCache::waitIdle();
    AM_AGG_Context context(400, 300);
    b->drawOverlay(&context, b->copyBounds());
    const std::scoped_lock hold(b->getCacheImage()->mutex);
    EXPECT_TRUE(b->getCacheImage()->shown);
}

// Holds the worker inside a job of its own until released: the job paints, then waits for its image,
// which the test keeps locked. Everything queued meanwhile stays queued.
class WireWorkerHold {
public:
    WireWorkerHold() {
        AM_WireCacheJob job;
        job.input = this;
        job.image = image;
        job.path = {{0, 0}, {10, 0}};
        job.rect = {-8, -8, 26, 16};
        AM_WireCache::submit(std::move(job));
        while (AM_WireCache::countQueued() != 0)
            std::this_thread::yield();
    }
    ~WireWorkerHold() { release(); }
    void release() {
        if (hold.owns_lock()) hold.unlock();
    }

private:
    std::shared_ptr<AM_WireCacheImage> image = std::make_shared<AM_WireCacheImage>();
    std::unique_lock<std::mutex> hold{image->mutex};
};

int32_t paintedPixels(const AM_Context& context, const AM_Rect& area) {
    int32_t painted = 0;
    for (auto y = static_cast<int32_t>(std::max(0.0f, area.y));
         y < std::min(static_cast<float>(context.getHeight()), area.y + area.height); ++y)
        for (auto x = static_cast<int32_t>(std::max(0.0f, area.x));
             x < std::min(static_cast<float>(context.getWidth()), area.x + area.width); ++x)
            painted +=
                context.getPixel32()[static_cast<int64_t>(y) * context.getBufferStride() + x].alpha > 0;
    return painted;
}

TEST(WireCacheThreads, ANewShadedCableIsFlatUntilItsOneQueuedJobHasRun) {
    WireRig rig;
    AM_Wires::state().wireWeight = AM_Wires::kNatural;
    AM_View_WireIn* b = rig.in("InB");
    // The boss's first tick applies the set-up's texts.
    rig.in("InA")->timer();
    WireWorkerHold busy;
    rig.setFromOutside("CabB", 2);
    EXPECT_TRUE(b->isCacheBusy());
    // Painted while its job waits: the flat tube, and each paint's request replaces the waiting job.
    AM_AGG_Context flat(400, 300);
    for (int32_t paint = 0; paint < 2; ++paint) {
        b->drawOverlay(&flat, b->copyBounds());
        EXPECT_EQ(AM_WireCache::countQueued(), 1) << "replaced, not queued again";
    }
    EXPECT_GT(paintedPixels(flat, b->copyBounds()), 0);
    rig.viewMan->draw();
    busy.release();
    AM_WireCache::waitIdle();
    {
        const std::scoped_lock hold(b->getCacheImage()->mutex);
        ASSERT_TRUE(b->getCacheImage()->valid);
        EXPECT_FALSE(b->getCacheImage()->shown);
    }
    // The boss's timer asks for the rectangle of the finished cable; the next paint copies it.
    rig.in("InA")->timer();
    EXPECT_GT(rig.viewMan->getDirtyRects().count(), 0);
    AM_AGG_Context cached(400, 300);
    b->drawOverlay(&cached, b->copyBounds());
    EXPECT_GT(paintedPixels(cached, b->copyBounds()), 0);
    EXPECT_EQ(AM_WireCache::countQueued(), 0) << "a cached cable asks for no job";
    const std::scoped_lock hold(b->getCacheImage()->mutex);
    EXPECT_TRUE(b->getCacheImage()->shown);
}

TEST(WireCacheThreads, ASecondRequestReplacesTheQueuedJobOfItsInput) {
    WireWorkerHold busy;
    const int32_t inputs[2] = {};
    std::shared_ptr<AM_WireCacheImage> images[2] = {std::make_shared<AM_WireCacheImage>(),
                                                    std::make_shared<AM_WireCacheImage>()};
    // Two requests of the first input (the second one a wider rectangle) and one of the other.
    for (const auto& [input, width] : {std::pair{0, 40.0f}, {0, 60.0f}, {1, 40.0f}}) {
        AM_WireCacheJob job;
        job.input = &inputs[input];
        job.image = images[input];
        job.path = {{0, 0}, {20, 10}};
        job.rect = {-8, -8, width, 26};
        AM_WireCache::submit(std::move(job));
    }
    EXPECT_EQ(AM_WireCache::countQueued(), 2);
    busy.release();
    AM_WireCache::waitIdle();
    const std::scoped_lock hold(images[0]->mutex);
    EXPECT_TRUE(images[0]->valid);
    EXPECT_EQ(images[0]->rect.width, 60) << "the later request ran";
}

TEST(WireCacheThreads, InputsAndEditorsGoWhileJobsRun) {
    for (int32_t round = 0; round < 3; ++round) {
        auto rig = std::make_unique<WireRig>();
        AM_Wires::state().wireWeight = AM_Wires::kNatural;
        connectAll(*rig);
        for (const char* name : {"InA", "InB", "InC"})
            rig->in(name)->requestCacheUpdate();
        // One input goes at once: its jobs go with it, the worker stays for the others.
        AM_View_WireIn* c = rig->in("InC");
        c->detach();
        delete c;
        EXPECT_TRUE(AM_WireCache::isWorkerRunning());
        rig->in("InB")->requestCacheUpdate();
        // The editor closes with jobs still queued or running.
        rig.reset();
    }
    AM_WireCache::waitIdle();
    EXPECT_EQ(AM_WireCache::countQueued(), 0);
    AM_WireCache::stopWorker();
    EXPECT_FALSE(AM_WireCache::isWorkerRunning());
}

} // namespace
