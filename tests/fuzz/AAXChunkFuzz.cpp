// The AAX instance's state entries as a host or a GUI can feed them: the chunk 'zivo' with any size and
// contents, the state and parameter blocks of the custom-data protocol, and custom-data reads into buffers
// of any capacity. Afterwards the instance must still give a chunk of exactly the size it reports.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../AM_AAX/support/AAXTestHost.h"
#include "AM_AAX/AM_AAX_Descriptions.h"
#include "AM_AAX/AM_AAX_Parameters.h"

namespace {

std::unique_ptr<aax_test::Instance> makeInstance() {
    aax_test::Collection collection;
    if (GetEffectDescriptions(&collection) != AAX_SUCCESS || collection.effects.empty()) __builtin_trap();
    const aax_test::EffectRecord& effect = collection.effects.begin()->second;
    return std::make_unique<aax_test::Instance>(effect, effect.components.at(1), 48000.0f);
}

uint32_t wordAt(const uint8_t* data) {
    uint32_t word = 0;
    std::memcpy(&word, data, sizeof word);
    return word;
}

} // namespace

// The first byte chooses the entry; for the custom-data entries the next four bytes are the id (and for a
// read the next four the capacity, at most 64 KiB). The rest is the data, in an exact-size copy so that
// the sanitizers see any read past its end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    static std::unique_ptr<aax_test::Instance> instance = makeInstance();
    AAX_CEffectParameters& parameters = *instance->parameters;
    const uint8_t entry = data[0] % 4;
    const uint8_t* rest = data + 1;
    std::size_t restSize = size - 1;
    if (entry == 0) {
        instance->setChunk(kAM_AAX_ChunkID, std::vector<char>(rest, rest + restSize));
    } else if (entry == 1) {
        const std::vector<uint8_t> copy(rest, rest + restSize);
        parameters.SetCustomData(kCustomDataState, static_cast<uint32_t>(copy.size()), copy.data());
    } else if (restSize >= 8) {
        const uint32_t id = wordAt(rest);
        const uint32_t capacity = wordAt(rest + 4) % (1 << 16);
        rest += 8;
        restSize -= 8;
        if (entry == 2) {
            const std::vector<uint8_t> copy(rest, rest + restSize);
            // The editor bridge would be a pointer of the GUI's; the fuzzer never registers one.
            if (id != kCustomDataEditorBridge)
                parameters.SetCustomData(id, static_cast<uint32_t>(copy.size()), copy.data());
        } else {
            std::vector<uint8_t> buffer(capacity + 1, 0); // never empty, so that its data pointer is not null
            std::memcpy(buffer.data(), rest, std::min<std::size_t>(restSize, capacity));
            uint32_t written = 0;
            parameters.GetCustomData(id, capacity, buffer.data(), &written);
            if (written > capacity) __builtin_trap();
        }
    }
    bool guardIntact = false;
    AAX_SPlugInChunk header{};
    const std::vector<char> chunk = instance->getChunk(kAM_AAX_ChunkID, &header, &guardIntact);
    if (chunk.empty() || !guardIntact) __builtin_trap();
    return 0;
}
