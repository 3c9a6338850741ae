/*
 * Builds the list entry by entry, choosing the text source anew for each value, so one list can
 * mix both. Without a host or interface it keeps its full length, its entries left as constructed.
 */
#include "AM_View/Controls/values/AM_View_ValueTexts.h"

#include <algorithm>

#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_View_Interface.h"

std::vector<AM_Name32> AM_View_ValueTexts::build(AM_ViewControlHost* host, const ParamInfo& info) {
    // Both ends count, so 2 to 5 gives 4 entries; a negative result becomes 0.
    const int32_t count = std::max(0, static_cast<int32_t>(info.maxValue - info.minValue) + 1);
    std::vector<AM_Name32> texts(static_cast<std::size_t>(count));
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    const AM_Name32* names = nullptr;
    const int32_t named = link != nullptr ? link->getParameterValueTexts(info.ParamID, &names) : 0;
    for (int32_t k = 0; k < count; ++k) {
        const float value = info.minValue + static_cast<float>(k);
        // The table is indexed by value: with minimum 2, entry 0 takes names[2].
        const auto index = static_cast<int32_t>(value);
        if (names != nullptr && index >= 0 && index < named)
            texts[static_cast<std::size_t>(k)] = names[index];
        else if (link != nullptr)
            link->getParameterText(info.ParamID, &value, texts[static_cast<std::size_t>(k)].text);
    }
    return texts;
}
