// The VST3 editor's own preset file (".vstpreset"): the component state its chunk list points to is what
// the processor's setState takes back, as a host does when it loads the preset.

#include "AM_VST3/AM_VST3_ViewInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AM_VST3/AM_VST3_Processor.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst3TestHost.h"

namespace {

// Takes the editor's preset file apart by hand and feeds the component state in it back to the
// processor. Numbers are read with the lowest byte first: the loop starts at the highest byte and
// shifts, so the bytes 01 02 give 0x0201, and at() throws beyond the end of the file. The
// parameter is saved at one value and moved to another before setState runs, so a restored value
// must have come from the file.
uint64_t vstPresetNumber(const std::vector<uint8_t>& bytes, std::size_t at, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

} // namespace

TEST(Vst3NativePreset, TheComponentStateLoadsBackThroughTheProcessor) {
    vst3test::HostApplication host;
    auto* processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
    ASSERT_EQ(processor->initialize(&host), vst3::kResultOk);
    vst3::IPlugView* view = processor->createView("editor");
    auto* bridge = dynamic_cast<AM_VST3_ViewInterface*>(view);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->getNativePresetExtension(), ".vstpreset");
    AM_AudioMan& engine = *processor->getEngine();
    const ParamInfo* regen = engine.findParameter("Delay", "Regen");
    ASSERT_NE(regen, nullptr);
    const float saved = regen->minValue + (regen->maxValue - regen->minValue) * 0.25f;
    engine.setParameterValue(regen->ParamID, saved, false);
    const std::vector<uint8_t> file = bridge->getNativePresetData();
    // The number at byte 40 is eight bytes long, so 48 bytes are the least that can be read.
    ASSERT_GE(file.size(), 48u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VST3");

    // The chunk list's "Comp" entry, read as a host reads it.
    const uint64_t list = vstPresetNumber(file, 40, 8);
    ASSERT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(list),
                          file.begin() + static_cast<std::ptrdiff_t>(list + 4)),
              "List");
    // The count follows the four letters, and the first entry starts at list + 8: four bytes of
    // name, eight of offset, eight of size.
    ASSERT_EQ(vstPresetNumber(file, list + 4, 4), 1u);
    ASSERT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(list + 8),
                          file.begin() + static_cast<std::ptrdiff_t>(list + 12)),
              "Comp");
    const uint64_t offset = vstPresetNumber(file, list + 12, 8);
    const uint64_t size = vstPresetNumber(file, list + 20, 8);
    ASSERT_LE(offset + size, file.size());

    // Moves the value away from the saved quarter of the range, without which a setState that did
    // nothing would pass.
    engine.setParameterValue(regen->ParamID, regen->maxValue, false);
    vst3test::MemoryStream stream(
        std::vector<char>(file.begin() + static_cast<std::ptrdiff_t>(offset),
                          file.begin() + static_cast<std::ptrdiff_t>(offset + size)));
    EXPECT_EQ(processor->setState(&stream), vst3::kResultOk);
    EXPECT_FLOAT_EQ(engine.getParameterValue(regen->ParamID, false), saved);
    view->release();
    processor->terminate();
    processor->release();
}
