#include "AudioModulesFrame/base/AM_SmartEnum.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Palette;

// A value of an enumeration whose list is filled on first use from the palette it belongs to.
class Colour : public SmartEnum {
public:
    Colour(std::string name, Palette& owner) : SmartEnum(std::move(name)), palette(owner) {}

protected:
    void fillValues(std::vector<SmartEnum*>& values) override;

private:
    Palette& palette;
};

// The three values of one enumeration, made fresh by each test run so that no earlier run (or repeat) has
// filled their lists already; counts how often a list is filled.
struct Palette {
    std::atomic<int> fills{0};
    Colour red{"red", *this}, green{"green", *this}, blue{"blue", *this};
};

void Colour::fillValues(std::vector<SmartEnum*>& values) {
    ++palette.fills;
    values = {&palette.red, &palette.green, &palette.blue};
}

} // namespace

// Two plug-in instances may load their first presets at the same moment: the lazy fill of a value list
// must happen once, and every thread must see the whole list.
TEST(SmartEnumThreads, TheFirstLookupsFromSeveralThreadsFillTheListOnce) {
    Palette palette;
    std::atomic<bool> go{false};
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            if (palette.green.find("blue") == &palette.blue) ++found;
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found, 8);
    EXPECT_EQ(palette.fills, 1);
    EXPECT_EQ(palette.green.find("Blue"), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(palette.red.getValues().size(), 3u);
    EXPECT_EQ(palette.fills, 2) << "each object fills its own list, once";
}
