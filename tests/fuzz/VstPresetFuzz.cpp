#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "presets/files/AM_HostPresetLayout.h"
#include "presets/files/AM_HostPresetReader.h"

// Each input is read as a ".vstpreset" file, in an exact-size copy so that the sanitizers see any read past
// its end: every chunk the list names must lie inside the file, and a component state found must lie
// inside its chunk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::vector<char> copy(data, data + size);
    const std::string_view file(copy.data(), copy.size());
    const std::optional<std::vector<AM_VstPresetChunk>> chunks = readVstPresetChunkList(file);
    if (!chunks) return 0;
    for (const AM_VstPresetChunk& chunk : *chunks)
        if (chunk.offset > size || chunk.size > size - chunk.offset) std::abort();
    const AM_VstPresetChunk* component = findVstPresetChunk(*chunks, AM_VstPresetLayout::kComponentChunk);
    if (component == nullptr) return 0;
    const std::optional<std::string_view> state = vstPresetComponentState(file, *component);
    if (state && (state->data() < file.data() + component->offset ||
                  state->data() + state->size() != file.data() + component->offset + component->size))
        std::abort();
    return 0;
}
