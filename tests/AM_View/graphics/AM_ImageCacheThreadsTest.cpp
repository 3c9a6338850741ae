#include "AM_View/graphics/AM_ImageCache.h"

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/graphics/AM_AGG_Graphic.h"

namespace {

class Owner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return 0; }
    AM_Colour* getColour(const char*) override { return nullptr; }
};

// The image-loader thread and the GUI thread load graphics of the same files at once: each file is decoded
// into one shared entry, whose count is the number of graphics holding it.
TEST(AM_ImageCacheThreads, ConcurrentLoadsOfOneFileShareOneEntry) {
    const std::filesystem::path fixtures = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "png";
    Owner owner;
    const int32_t entriesBefore = AM_ImageCache::entryCount();
    std::vector<std::unique_ptr<AM_AGG_Graphic>> graphics;
    for (int i = 0; i < 16; ++i) {
        const char* file = i % 2 == 0 ? "rgb.png" : "rgba-interlaced-16bit.png";
        graphics.push_back(std::make_unique<AM_AGG_Graphic>(&owner, fixtures / file, file, 0));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&graphics, t] {
            for (size_t i = static_cast<size_t>(t); i < graphics.size(); i += 4)
                graphics[i]->load();
        });
    for (auto& thread : threads)
        thread.join();
    {
        const auto lock = AM_ImageCache::lock();
        EXPECT_EQ(AM_ImageCache::entryCount(), entriesBefore + 2);
        EXPECT_EQ(AM_ImageCache::referenceCount(graphics[0]->getPixels()), 8);
        EXPECT_EQ(AM_ImageCache::referenceCount(graphics[1]->getPixels()), 8);
    }
    graphics.clear();
    EXPECT_EQ(AM_ImageCache::entryCount(), entriesBefore);
}

} // namespace
