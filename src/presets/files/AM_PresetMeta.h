#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace AM_Presets {

// The meta data of one preset as its "/*@Meta" header carries it. The texts stand as they are written
// between the quotes of the header, escapes included; the tags are numbers of the tag catalogue, by tag
// group number.
struct PresetMeta {
    std::string author;
    std::string usage;
    std::string description;
    std::string bank;
    std::map<std::int64_t, std::vector<std::int64_t>> tags;
};

} // namespace AM_Presets
