// The "wire paint" worker renders shaded cables while the GUI thread destroys inputs and closes editors:
// no job outlives its input, and one input's going leaves the worker running for the others.
#include <gtest/gtest.h>

#include "AM_View/Controls/wires/AM_WireCache.h"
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
