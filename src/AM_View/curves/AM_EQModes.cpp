/*
 * Decides which band shapes an equaliser picture is made of, as a list of filter types in band
 * order with their count. A ModeTable is filled by add, which looks a configuration name up in the
 * fixed table, and is then asked by layoutFor with a mode number. fixedLayoutForMode answers from
 * the mode number alone and uses no table.
 */
#include "AM_View/curves/AM_EQModes.h"

#include "AM_View/curves/AM_EQCurve.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace AM_EQModes {

namespace {

using namespace AM_EQCurve;

struct NamedEQLayout {
    std::string_view name;
    BandLayout layout;
};

// The number after each type list is its band count and must be changed together with the list.
const NamedEQLayout kNamedEQLayouts[] = {
    {"4 Peaks", {{kPeak, kPeak, kPeak, kPeak}, 4}},
    {"LS-Peak-Peak-HS", {{kLowShelf, kPeak, kPeak, kHighShelf}, 4}},
    {"LS-P-P-P-P-HS", {{kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf}, 6}},
    {"LP-BP-BP-HP", {{kLowpass, kBandpass, kBandpass, kHighpass}, 4}},
    {"4 Bandpasses", {{kBandpass, kBandpass, kBandpass, kBandpass}, 4}},
    {"Panned Bandpasses", {{kBandpass, kBandpass, kBandpass, kBandpass}, 4}},
};

} // namespace

BandLayout fallbackLayout() {
    return {{kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf}, 6};
}

std::optional<BandLayout> layoutForName(std::string_view name) {
    // The match is exact, including case and spaces.
    for (const NamedEQLayout& named : kNamedEQLayouts)
        if (named.name == name) return named.layout;
    return std::nullopt;
}

BandLayout fixedLayoutForMode(int32_t mode, bool sixBands) {
    switch (mode) {
    case 0:
        // Only mode 0 heeds sixBands; the other modes give four bands either way.
        return sixBands ? fallbackLayout() : BandLayout{{kLowShelf, kPeak, kPeak, kHighShelf}, 4};
    case 1:
        return BandLayout{{kPeak, kPeak, kPeak, kPeak}, 4};
    case 2:
        return BandLayout{{kLowpass, kBandpass, kBandpass, kHighpass}, 4};
    case 3:
    case 4:
        return BandLayout{{kBandpass, kBandpass, kBandpass, kBandpass}, 4};
    default:
        return BandLayout{{kLowShelf, kPeak, kPeak, kHighShelf}, 4};
    }
}

void ModeTable::add(int32_t id, const char* name) {
    // A null name becomes the empty text, which matches no entry and so is logged and dropped.
    const char* text = name != nullptr ? name : "";
    AM_STD::debugPrintf("addFilterConfigurationForName is called with id %d and string %s", id, text);
    const std::optional<BandLayout> layout = layoutForName(text);
    if (!layout) {
        AM_STD::debugPrintf("Error: no configuration found for mode: %s.", text);
        return;
    }
    AM_STD::debugPrintf("adding configuration for id %d, %s", id, text);
    entries.push_back({id, *layout});
}

BandLayout ModeTable::layoutFor(int32_t mode) const {
    // Searching from the back lets the latest add for an id win, since add keeps earlier
    // duplicates. A mode whose name was not found has no entry and gets the six-band fallback.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->id == mode) return it->layout;
    return fallbackLayout();
}

} // namespace AM_EQModes
