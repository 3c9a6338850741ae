#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AudioModulesFrame/engine/AM_CustomParamTable.h"
#include "FuzzHome.h"

// Each input is read as a "publicparams.txt" file against the product's parameters: every published number
// answers a parameter of the engine (or none, where the file named one parameter twice), and every display
// name fits its field.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    Wendelgram_AudioMan& engine = fuzzEngine();
    CustomParamTable table(engine);
    table.crossReference(reinterpret_cast<const char*>(data), size, engine);
    if (table.getCount() != engine.getNumParameters(true)) std::abort();
    for (int32_t number = 0; number < table.getCount(); ++number) {
        const int32_t parameter = table.getInternalIDFromPublished(number);
        if (parameter < -1 || (parameter >= 0 && engine.getParameterInfo(parameter, false) == nullptr))
            std::abort();
        const char* name = table.getPublishedName(number);
        if (name != nullptr && ::strnlen(name, CustomParamTable::kNameSize) >= CustomParamTable::kNameSize)
            std::abort();
    }
    if (table.getPublishedName(table.getCount()) != nullptr) std::abort();
    return 0;
}
