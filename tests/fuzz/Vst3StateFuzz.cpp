#include <cstdint>
#include <cstring>
#include <vector>

#include "../support/Vst3TestHost.h"
#include "AM_VST3/AM_VST3_Processor.h"
#include "product/Wendelgram_AudioMan.h"

// The VST3 object's setState, fed as a host's stream. The first byte chooses the framing: even, the rest is a
// state text and gets a correct length in front (so the preset reader's corpus reaches the engine); odd, the
// rest is the whole stream, length field included. Every fourth input is delivered in pieces of 3 bytes. The
// instance must still write its state afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    static AM_VST3_Processor* processor = [] {
        auto* object = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        object->initialize(nullptr);
        return object;
    }();
    std::vector<char> bytes;
    if (data[0] % 2 == 0) {
        const auto length = static_cast<int32_t>(size - 1);
        bytes.resize(4);
        std::memcpy(bytes.data(), &length, 4);
    }
    bytes.insert(bytes.end(), data + 1, data + size);
    vst3test::MemoryStream stream(bytes);
    if (data[0] % 4 == 1) stream.chunk = 3;
    processor->setState(&stream);
    vst3test::MemoryStream saved;
    if (processor->getState(&saved) != vst3::kResultOk) __builtin_trap();
    return 0;
}
