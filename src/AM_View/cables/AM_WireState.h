#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

class AM_View_WireIn;
struct PreferenceGUIInfo;

// What all patch cables of the process share: the display choice (weight and transparency), the colour
// counters and the flags of the cable gesture in progress, and the two preferences with their value lists.
// [GUI thread] (the editors of a process share one GUI thread; nothing here is locked)
namespace AM_Wires {

// Indices of the weight list.
constexpr int32_t kThick = 0;
constexpr int32_t kSlim = 1;
constexpr int32_t kLine = 2;
constexpr int32_t kHair = 3;
constexpr int32_t kNatural = 4;
// Indices of the transparency list.
constexpr int32_t kSolid = 0;
constexpr int32_t kSeeThru = 1;
constexpr int32_t kXRay = 2;
constexpr int32_t kGhosted = 3;
constexpr int32_t kNumColours = 6;

struct State {
    int32_t wireWeight = kSlim;
    int32_t wireTransparency = kSeeThru;
    int32_t wireColourCounter = 0;
    int32_t wireSeed = 0;
    bool seeded = false;
    // The input that last built its source menu; cleared when it goes.
    AM_View_WireIn* lastMenuWireIn = nullptr;
    bool newWireDrag = false;
    bool cloneDrag = false;
    bool wireInteraction = false;
};
State& state();

// The preference group and names, and the id and scope both records use.
constexpr const char* kGroup = "Wire In";
constexpr const char* kWeightName = "WireWeight";
constexpr const char* kTransparencyName = "WireTransparency";
constexpr int32_t kPreferenceId = 1;

// The value lists, each ended by an empty entry, and their entry counts.
const AM_Name32* weightNames();
const AM_Name32* transparencyNames();
constexpr int32_t kNumWeights = 5;
constexpr int32_t kNumTransparencies = 4;
const PreferenceGUIInfo& weightPreference();
const PreferenceGUIInfo& transparencyPreference();
// The position of `text` in `list` (searched up to its empty entry), -1 when absent or null.
int32_t findName(const AM_Name32* list, const char* text);

// The stroke width of a weight: thick 9, slim 7, line 3, hair 1, natural 3, any other 9.
float strokeWidth(int32_t weight);
// The alpha of the filled painter by transparency: solid (and any other) 1, see thru 0.5, x-ray 0.35,
// ghosted 0.2.
float transparencyAlpha(int32_t transparency);
// The skin colour name of colour index `index` (0..5): "WireC1" to "WireC6".
void colourName(int32_t index, char (&name)[24]);

} // namespace AM_Wires
