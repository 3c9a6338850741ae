#include "AudioModulesFrame/base/AM_SmartEnum.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An enumeration whose list is filled on first use; counts how often that happens.
class Colour : public SmartEnum {
public:
    using SmartEnum::SmartEnum;
    static Colour red, green, blue;
    static std::atomic<int> fills;

protected:
    void fillValues(std::vector<SmartEnum*>& values) override {
        ++fills;
        values = {&red, &green, &blue};
    }
};

Colour Colour::red("red"), Colour::green("green"), Colour::blue("blue");
std::atomic<int> Colour::fills{0};

} // namespace

// Two plug-in instances may load their first presets at the same moment: the lazy fill of a value list
// must happen once, and every thread must see the whole list.
TEST(SmartEnumThreads, TheFirstLookupsFromSeveralThreadsFillTheListOnce) {
    std::atomic<bool> go{false};
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            if (Colour::green.find("blue") == &Colour::blue) ++found;
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found, 8);
    EXPECT_EQ(Colour::fills, 1);
    EXPECT_EQ(Colour::green.find("Blue"), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(Colour::red.getValues().size(), 3u);
    EXPECT_EQ(Colour::fills, 2) << "each object fills its own list, once";
}
