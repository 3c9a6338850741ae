#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "presets/files/AM_HostPresetLayout.h"
#include "presets/files/AM_HostPresetReader.h"

// Each input is read as a ".tfx" file for this product's plug-in id, in an exact-size copy so that the
// sanitizers see any read past its end. The state of a header that passes is the rest of the file after
// it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::vector<char> copy(data, data + size);
    const std::string_view file(copy.data(), copy.size());
    const AM_TfxHeaderCheck check = checkTfxHeader(file, AM_TfxLayout::codeOf("Qmvk"));
    // Only a file shorter than the header is refused before its fields are read.
    if ((check.mismatch == AM_TfxField::tooShort) != (size < AM_TfxLayout::kHeaderBytes)) std::abort();
    if (check.mismatch != AM_TfxField::none) return 0;
    if (tfxState(file).size() != size - AM_TfxLayout::kHeaderBytes) std::abort();
    return 0;
}
