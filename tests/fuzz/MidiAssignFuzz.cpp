#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "FuzzHome.h"

namespace {

// Every record names a parameter of the engine or none.
void checkRecords(MidiAssignMap& map, Wendelgram_AudioMan& engine) {
    std::lock_guard<std::mutex> guard(map.lock());
    if (map.getCount() > MidiAssignMap::kMaxAssigns || map.getPageCount() > MidiAssignMap::kMaxPages)
        std::abort();
    for (int32_t i = 0; i < map.getCount(); ++i) {
        const int32_t parameter = map.at(i).parameter;
        if (parameter >= 0 && engine.getParameterInfo(parameter, false) == nullptr) std::abort();
    }
}

} // namespace

// Each input is read as a MIDI-assign file with the product's parameters behind the names, so that the
// lines naming real parameters, pages and controllers are kept; the map is printed and read back, and the
// second print must equal the first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    Wendelgram_AudioMan& engine = fuzzEngine();
    static MidiAssignMap map;
    map.parseText(reinterpret_cast<const char*>(data), size, &engine);
    checkRecords(map, engine);
    const std::string printed = map.printText(&engine);
    map.parseText(printed.data(), printed.size(), &engine);
    checkRecords(map, engine);
    const std::string again = map.printText(&engine);
    if (again != printed) {
        std::fprintf(stderr, "printed:\n%s\nread back and printed again:\n%s\n", printed.c_str(),
                     again.c_str());
        std::abort();
    }
    return 0;
}
