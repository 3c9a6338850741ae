#include "AM_View/display/AM_View_DisplayValues.h"

#include <algorithm>
#include <cmath>

#include "AudioModulesFrame/core/AM_NamedValueList.h"
#include "AudioModulesFrame/core/AM_SourceMask.h"

namespace AM_DisplayValues {

int32_t countValues(float minimum, float maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || maximum < minimum) return 0;
    const double span = std::floor(static_cast<double>(maximum) - static_cast<double>(minimum)) + 1.0;
    return span > kMaxValues ? 0 : static_cast<int32_t>(span);
}

int32_t indexOf(float value, float minimum, int32_t count) {
    if (!std::isfinite(value)) return -1;
    const double index = std::floor(static_cast<double>(value) - static_cast<double>(minimum) + 0.5);
    return index >= 0 && index < count ? static_cast<int32_t>(index) : -1;
}

float shareOf(float value, float minimum, float maximum) {
    const float range = maximum - minimum;
    if (!(range > 0) || !std::isfinite(range) || !std::isfinite(value)) return 0;
    return std::clamp((value - minimum) / range, 0.0f, 1.0f);
}

bool allows(const ParamInfo& info, float value) {
    // The mask is the one a source selector keeps for the sources it admits. A value that is no source
    // number at all (negative, past 127, not a number) stands as -1, which only a parameter without a mask
    // admits, as it admits every value.
    const float whole = std::floor(value + 0.5f);
    const int32_t source = whole >= 0 && whole < 128 ? static_cast<int32_t>(whole) : -1;
    return AM_SourceMask::admits(info, source);
}

float stepInRange(const ParamInfo& info, float value, float minimum, float maximum, int32_t step) {
    if (countValues(minimum, maximum) == 0) return value;
    // At most one pass over the range: the loop ends at its end whatever the mask says.
    for (float v = std::floor(value + 0.5f) + static_cast<float>(step); v >= minimum && v <= maximum;
         v += static_cast<float>(step))
        if (allows(info, v)) return v;
    return value;
}

float stepInList(const AM_NamedValueList& list, const ParamInfo& info, float value, float minimum,
                 float maximum, int32_t step) {
    const auto count = static_cast<int32_t>(list.entries.size());
    const auto rounded = static_cast<int32_t>(std::floor(value + 0.5f));
    int32_t at = step > 0 ? -1 : count;
    for (int32_t i = 0; i < count; ++i)
        if (list.entries[static_cast<std::size_t>(i)].value == rounded) {
            at = i;
            break;
        }
    for (int32_t i = at + step; i >= 0 && i < count; i += step) {
        const auto v = static_cast<float>(list.entries[static_cast<std::size_t>(i)].value);
        if (v >= 0 && v >= minimum && v <= maximum && allows(info, v)) return v;
    }
    return value;
}

} // namespace AM_DisplayValues
