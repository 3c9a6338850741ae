// The parameter manager's modulation-source usage, ranges, published numbering and meters; the XY
// controllers are AM_ParaManXY's.
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaManShared.h"

// ---------------------------------------------------------------------------------------------------------
// Modulation-source usage

void AM_ParaMan::markModSourceUsed(int32_t source) {
    sourceUsage.markUsed(context, source);
}

void AM_ParaMan::changeModSourceUsage(int32_t source, bool acquire) {
    sourceUsage.change(context, source, acquire);
}

// Rebuilds the usage from the selectors: after beginRecount, one acquire is made per selector that
// holds a nonzero source and whose module is active. Once the ramps have started, a changed
// selector only requests this, and processParameters runs it at the start of a chunk.
void AM_ParaMan::updateModSourceUsage(bool resetInactive) {
    if (context == nullptr) return;
    sourceUsage.beginRecount(*context);
    for (int32_t k = 0; k < numSelectors; ++k) {
        const int32_t index = selectors[k];
        const ParamInfo& info = table[index];
        auto* cell = static_cast<int32_t*>(destinations[index]);
        if (cell == nullptr || loadCell(*cell) == 0) continue;
        AM_AudioObject* owner = moduleOwner(info.moduleIndex);
        // A selector without an owner counts as inactive, so resetInactive resets it too.
        const bool active =
            owner != nullptr && (owner->isActiveFor(index) || (owner->flags & kFlagModulationDependent) != 0);
        if (active) {
            int32_t source = loadCell(*cell);
            // These selectors hold a position in voiceModulatorSources, not a source number. With
            // numVoiceModulators at 4, positions 0 to 3 are looked up, while 4 or -1 gives source
            // 0.
            if ((info.flags & kParamFlagSecondSourceList) != 0)
                source = source >= 0 && source < numVoiceModulators ? voiceModulatorSources[source] : 0;
            changeModSourceUsage(source, true);
        } else if (resetInactive) {
            // Cell and variable are both written because getParam answers an integer from its
            // variable and other stepped kinds from the cell. Going around setParam tells neither
            // owner nor listener.
            storeValueCell(index, info.snapToStep(info.defaultValue));
            storeCell(*cell, static_cast<int32_t>(valueCell(index)));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Ranges and the published numbering

void AM_ParaMan::setParameterRange(int32_t index, float minimum, float maximum, float defaultValue) {
    // An index out of range is ignored silently; clampValue reads the new bounds at the next set.
    if (table == nullptr || index < 0 || index >= numParams) return;
    table[index].publishRange(minimum, maximum, defaultValue);
}

// Valid positions are 0 to numPublished - 1, the bounds getParam checks before its own lookup.
const int32_t* AM_ParaMan::getPublishedToInternalTable() {
    return publishedToInternal;
}

// ---------------------------------------------------------------------------------------------------------
// Meters

void AM_ParaMan::buildMeterList() {
    meters.build(table, numParams);
}

uint32_t AM_ParaMan::updateMeters(uint32_t samples) {
    return meters.update(samples, *this, changeListener);
}

void AM_ParaMan::setMeterInterval(uint32_t samples) {
    meters.setInterval(samples);
}

void AM_ParaMan::setCpuLoad(float percent) {
    cpuLoad = percent;
}
