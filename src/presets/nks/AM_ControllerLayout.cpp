/*
 * Adds sections to a controller page and keeps a running control count, so checking the limit
 * needs no walk over the earlier sections.
 */
#include "presets/nks/AM_ControllerLayout.h"

#include "AudioModulesFrame/base/AM_Debug.h"

void AM_ControllerLayoutPage::addSection(const AM_ControllerLayoutPageSection& section) {
    sections.push_back(section);
    count += static_cast<int32_t>(section.parameters.size());
    if (count > maximum)
        AM_STD::debugPrintf("Warning!!! AM_ControllerLayoutPage::addSection: More parameters set than "
                            "expected! Count=%d, Max=%d",
                            count, maximum);
}
