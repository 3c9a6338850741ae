/*
 * Turns the display choice of patch cables between its three forms: the preference text, the index
 * held in the shared State, and the width or alpha used for drawing. The name lists serve both as
 * the values the preference records offer and as the table findName searches. An index is a list
 * position, so the order of each list must match the constants in the header.
 */
#include "AM_View/cables/AM_WireState.h"

#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

namespace AM_Wires {

namespace {

const AM_Name32 kWeightList[kNumWeights + 1] = {"thick", "slim", "line", "hair", "natural", ""};
const AM_Name32 kTransparencyList[kNumTransparencies + 1] = {"solid", "see thru", "x-ray", "ghosted", ""};

} // namespace

State& state() {
    static State shared;
    return shared;
}

const AM_Name32* weightNames() {
    return kWeightList;
}

const AM_Name32* transparencyNames() {
    return kTransparencyList;
}

// The default "slim" agrees with State's initial kSlim; change both together.
const PreferenceGUIInfo& weightPreference() {
    // Shared by every input of the process and kept to its end: the preferences store holds on to it.
    static const PreferenceGUIInfo info(kGroup, kWeightName, "slim", kPreferenceId, kPreferenceScopeType,
                                        kWeightList, kNumWeights, true);
    return info;
}

const PreferenceGUIInfo& transparencyPreference() {
    static const PreferenceGUIInfo info(kGroup, kTransparencyName, "see thru", kPreferenceId,
                                        kPreferenceScopeType, kTransparencyList, kNumTransparencies, true);
    return info;
}

int32_t findName(const AM_Name32* list, const char* text) {
    if (text == nullptr) return -1;
    // Only the empty entry ends the search, so a list without one would be read past its end.
    for (int32_t i = 0; list[i].text[0] != '\0'; ++i)
        if (std::strcmp(list[i].text, text) == 0) return i;
    return -1;
}

float strokeWidth(int32_t weight) {
    switch (weight) {
    case kSlim:
        return 7;
    case kLine:
        return 3;
    case kHair:
        return 1;
    case kNatural:
        return 3;
    default:
        return 9;
    }
}

float transparencyAlpha(int32_t transparency) {
    switch (transparency) {
    case kSeeThru:
        return 0.5f;
    case kXRay:
        return 0.35f;
    case kGhosted:
        return 0.2f;
    // A -1 from findName also lands here and paints opaque.
    default:
        return 1.0f;
    }
}

void colourName(int32_t index, char (&name)[24]) {
    std::snprintf(name, sizeof name, "WireC%d", index + 1);
}

} // namespace AM_Wires
