// The parameter manager's meters and their reports to its listener.
#include "AudioModulesFrame/params/AM_ParaManMeters.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/params/AM_ParaManShared.h"

// Finds the display parameters of a table, adds up rendered samples and, once the interval is
// reached, passes changed values to a listener. build must run before update has any meter to
// walk; it allocates both arrays, which share the position k and belong to this object.
AM_ParaManMeters::~AM_ParaManMeters() {
    paraman::freeArray(indices);
    paraman::freeArray(lastSent);
}

void AM_ParaManMeters::build(const ParamInfo* table, int32_t records) {
    paraman::freeArray(indices);
    paraman::freeArray(lastSent);
    count = 0;
    for (int32_t i = 0; i < records; ++i)
        if (table[i].kind() == ParamKind::Display) ++count;
    indices = paraman::allocArray<int32_t>(count);
    lastSent = paraman::allocArray<float>(count);
    for (int32_t i = 0, k = 0; i < records; ++i)
        if (table[i].kind() == ParamKind::Display) indices[k++] = i;
    counter = 0;
    if (interval == 0) interval = kDefaultInterval;
}

uint32_t AM_ParaManMeters::update(uint32_t samples, AM_ParaMan& manager,
                                  AM_ParameterChangeListener* listener) {
    counter += samples;
    if (interval == 0 || counter < interval) return counter;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = indices[k];
        const float value = manager.getParam(index, false);
        // build leaves lastSent at zero, so a meter that still reads 0 is not reported the first
        // time.
        if (value == lastSent[k]) continue;
        if (listener != nullptr) listener->parameterChanged(index, value);
        lastSent[k] = value;
    }
    // The remainder carries over: at interval 2048 a count of 2100 becomes 52.
    counter %= interval;
    return counter;
}

void AM_ParaManMeters::setInterval(uint32_t samples) {
    if (samples == 0) {
        AM_STD::debugPrint("ERROR: AM_ParaMan::setMeterInterval 0 refused");
        return;
    }
    interval = samples;
}
