#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/range/AM_View_Palette.h"
#include "AM_View/range/AM_View_RangeSlider.h"
#include "AudioModulesFrame/base/KeyValueStringMap.h"
#include "support/ControlRig.h"
#include "support/RangeClients.h"

// The range slider, the palette and the key/value text. Goals: one tick of an animated slide (the range,
// eight clients told, the slider repainted in its default size) well under 0.1 ms at GUI scales 1 and 2;
// the palette's 16 cells laid out and painted with their labels under 0.5 ms; a cable's colour text of 32
// entries read and written in under 20 us. The argument is the scale.
namespace {

AM_Colour rangeBenchColours[] = {{nullptr, "Background", 0x1C2026FFu},
                                 {nullptr, "Border", 0x708090FFu},
                                 {nullptr, "Value", 0xF0C040FFu},
                                 {nullptr, "Bar", 0x3A6EA5FFu}};

void BM_RangeSliderSlideTickAndPaint(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    ControlRig rig;
    const AM_Rect bounds{0, 0, 24, 103};
    auto* slider = static_cast<AM_View_RangeSlider*>(AM_View_RangeSlider::create(&rig.host, &bounds));
    rig.root->addChildControl(slider, 0xFFFFFFFFu, false);
    for (int32_t i = 0; i < 8; ++i) {
        std::string name = "Client";
        name += std::to_string(i);
        slider->connectClient(RangeTestClient::add(rig.root, name.c_str(), 1000, 1), true);
    }
    for (int32_t slot = 0; slot < 4; ++slot)
        slider->setColour(&rangeBenchColours[slot], slot);
    AM_AGG_Context context(static_cast<int32_t>(24 * scale), static_cast<int32_t>(103 * scale));
    context.setScale(scale, 0, 0);
    for (auto _ : state) {
        // A slide across the whole range and back, one tick per iteration.
        if (!slider->isSliding()) {
            const bool atTop = slider->getStoredHigh() >= 1000;
            slider->startAutoSlide(atTop ? -1000.0f : 1000.0f);
        }
        slider->autoSlideTick();
        slider->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
    for (int32_t slot = 0; slot < 4; ++slot)
        slider->setColour(nullptr, slot);
}
BENCHMARK(BM_RangeSliderSlideTickAndPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PaletteLayoutAndPaint(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    ControlRig rig;
    const AM_Rect bounds{0, 0, 24, 384};
    auto* palette = static_cast<AM_View_Palette*>(AM_View_Palette::create(&rig.host, &bounds));
    rig.root->addChildControl(palette, 0xFFFFFFFFu, false);
    RangeTestClient* client = RangeTestClient::add(rig.root, "Offer");
    for (int32_t i = 1; i <= 20; ++i) {
        AM_PaletteItem item;
        item.id = i;
        std::snprintf(item.text, sizeof item.text, "T%d", i);
        item.visible = 1;
        item.on = i % 3 == 0 ? 1 : 0;
        item.itemKind = 1;
        client->items.push_back(item);
    }
    palette->connectClient(client, true);
    AM_Colour text{nullptr, "Text", 0xF0F0F0FFu};
    for (int32_t slot = 0; slot < 3; ++slot)
        palette->setColour(&rangeBenchColours[slot == 2 ? 3 : slot], slot);
    palette->setColour(&text, 3);
    AM_AGG_Context context(static_cast<int32_t>(24 * scale), static_cast<int32_t>(384 * scale));
    context.setScale(scale, 0, 0);
    for (auto _ : state) {
        palette->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
    for (int32_t slot = 0; slot < 4; ++slot)
        palette->setColour(nullptr, slot);
}
BENCHMARK(BM_PaletteLayoutAndPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_KeyValueTextReadAndWrite(benchmark::State& state) {
    KeyValueStringMap source(64);
    for (int32_t i = 0; i < 32; ++i) {
        // Appended piece by piece: GCC 12 misreads "text" + std::to_string(...) as an overlapping copy.
        std::string key = "cable:";
        key += std::to_string(i);
        std::string value = "#";
        value += std::to_string(100000 + i * 997);
        value += ">fx";
        source.set(key, value);
    }
    const std::string text = source.toString();
    KeyValueStringMap map(64);
    for (auto _ : state) {
        map.fromString(text);
        benchmark::DoNotOptimize(map.toString());
    }
}
BENCHMARK(BM_KeyValueTextReadAndWrite)->Unit(benchmark::kMicrosecond);

} // namespace
