// The parameter manager's modulation-source usage, XY controllers and meters.
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <algorithm>
#include <bit>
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

namespace {

using paraman::allocArray;
using paraman::freeArray;

uint32_t wordBits(float word) {
    return std::bit_cast<uint32_t>(word);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Modulation-source usage

// Source n (1-23) is mantissa bit n-1 of the first usage word, n (24-46) bit n-24 of the second; the
// words stay floats in [1, 2).
void AM_ParaMan::setUsageBit(int32_t source, bool used) {
    if (context == nullptr || source < 1 || source > kMaxModSourceNumbers) return;
    const int32_t word = source <= 23 ? 0 : 1;
    const uint32_t bit = 1u << (source <= 23 ? source - 1 : source - 24);
    uint32_t bits = wordBits(context->modUsageBits[word]);
    bits = used ? bits | bit : bits & ~bit;
    context->modUsageBits[word] = std::bit_cast<float>(bits);
}

void AM_ParaMan::markModSourceUsed(int32_t source) {
    if (source < 1 || source > kMaxCountedSources) return;
    sourceUseCounts[source - 1] = kPermanentUse;
    setUsageBit(source, true);
}

void AM_ParaMan::changeModSourceUsage(int32_t source, bool acquire) {
    if (source < 1 || source > kMaxCountedSources) return;
    int32_t& count = sourceUseCounts[source - 1];
    if (count == kPermanentUse) {
        setUsageBit(source, true);
        return;
    }
    if (acquire) {
        if (count++ == 0) setUsageBit(source, true);
        return;
    }
    if (--count > 0) return;
    count = 0;
    setUsageBit(source, false);
}

void AM_ParaMan::updateModSourceUsage(bool resetInactive) {
    if (context == nullptr) return;
    context->modUsageBits[0] = 1.0f;
    context->modUsageBits[1] = 1.0f;
    for (int32_t source = 1; source <= kMaxCountedSources; ++source) {
        if (sourceUseCounts[source - 1] == kPermanentUse)
            setUsageBit(source, true);
        else
            sourceUseCounts[source - 1] = 0;
    }
    for (int32_t k = 0; k < numSelectors; ++k) {
        const int32_t index = selectors[k];
        const ParamInfo& info = table[index];
        auto* cell = static_cast<int32_t*>(destinations[index]);
        if (cell == nullptr || *cell == 0) continue;
        AM_AudioObject* owner = moduleOwner(info.moduleIndex);
        const bool active =
            owner != nullptr && (owner->isActiveFor(index) || (owner->flags & kFlagModulationDependent) != 0);
        if (active) {
            int32_t source = *cell;
            if ((info.flags & kParamFlagSecondSourceList) != 0)
                source = source >= 0 && source < numVoiceModulators ? voiceModulatorSources[source] : 0;
            changeModSourceUsage(source, true);
        } else if (resetInactive) {
            values[index] = info.snapToStep(info.defaultValue);
            *cell = static_cast<int32_t>(values[index]);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// XY controllers

void AM_ParaMan::setMetaTarget(int32_t controller, int32_t record, int32_t target) {
    if (controller < 0 || controller >= numXY || record < 0 || record >= targetsPerXY ||
        metaRecords == nullptr)
        return;
    const int32_t controllerIndex = firstParameterIndex + controller;
    const float position = getParam(controllerIndex, false);
    const int32_t slot = controller * targetsPerXY + record;
    MetaRecord& meta = metaRecords[slot];
    if (target != -2) {
        if (target < 0 || target >= numParams) target = -1;
        if (target >= 0) {
            setParam(target, getParam(target, false), kReapplySampleRate, false);
            const float span = table[target].maxValue - table[target].minValue;
            const int32_t depthBase = firstParameterIndex + numXY + slot * kRecordsPerXYTarget;
            for (const int32_t depth : {depthBase + 1, depthBase + 2}) {
                table[depth].minValue = -span;
                table[depth].maxValue = span;
            }
            meta.positiveDepth = std::clamp(meta.positiveDepth, -span, span);
            meta.negativeDepth = std::clamp(meta.negativeDepth, -span, span);
            values[depthBase + 1] = meta.positiveDepth;
            values[depthBase + 2] = meta.negativeDepth;
        }
        if (target != meta.target && meta.target >= 0) {
            setParam(meta.target, getParam(meta.target, false), kReapplySampleRate, false);
            metaChanged = true;
        }
        meta.target = target;
    }
    meta.offset =
        position > 0.0f ? meta.positiveDepth * position * 0.01f : meta.negativeDepth * position * -0.01f;
    setParam(controllerIndex, position, kReapplySampleRate, false);
}

AM_ParaMan::MetaRecord* AM_ParaMan::getMetaTarget(int32_t controller, int32_t record) {
    if (metaRecords == nullptr || controller < 0 || controller >= numXY || record < 0 ||
        record >= targetsPerXY)
        return nullptr;
    return &metaRecords[controller * targetsPerXY + record];
}

void AM_ParaMan::clearMetaTargets() {
    for (int32_t c = 0; c < numXY; ++c)
        for (int32_t r = 0; r < targetsPerXY; ++r)
            setMetaTarget(c, r, -1);
}

void AM_ParaMan::updateMetaParameters() {
    for (int32_t k = 0; k < numMetaTargets; ++k) {
        const int32_t index = metaTargets[k];
        auto* cell = static_cast<float*>(destinations[index]);
        if (cell == nullptr) {
            AM_STD::debugPrintf("ALERT! Metaparam has nullptr %d: %s", index, table[index].longName);
            continue;
        }
        if (*cell == values[index]) continue;
        AM_STD::debugPrintf("Updating %s %f -> %f", table[index].longName, static_cast<double>(*cell),
                            static_cast<double>(values[index]));
        *cell = values[index];
    }
}

const int32_t* AM_ParaMan::getPublishedToInternalTable() {
    return publishedToInternal;
}

// ---------------------------------------------------------------------------------------------------------
// Meters

void AM_ParaMan::buildMeterList() {
    freeArray(meterIndices);
    freeArray(meterLastSent);
    numMeters = 0;
    for (int32_t i = 0; i < numParams; ++i)
        if (table[i].kind() == ParamKind::Display) ++numMeters;
    meterIndices = allocArray<int32_t>(numMeters);
    meterLastSent = allocArray<float>(numMeters);
    for (int32_t i = 0, k = 0; i < numParams; ++i)
        if (table[i].kind() == ParamKind::Display) meterIndices[k++] = i;
    meterCounter = 0;
    if (meterInterval == 0) meterInterval = kDefaultMeterInterval;
}

uint32_t AM_ParaMan::updateMeters(uint32_t samples) {
    meterCounter += samples;
    if (meterInterval == 0 || meterCounter < meterInterval) return meterCounter;
    for (int32_t k = 0; k < numMeters; ++k) {
        const int32_t index = meterIndices[k];
        const float value = getParam(index, false);
        if (value == meterLastSent[k]) continue;
        if (changeListener != nullptr) changeListener->parameterChanged(index, value);
        meterLastSent[k] = value;
    }
    meterCounter %= meterInterval;
    return meterCounter;
}

void AM_ParaMan::setMeterInterval(uint32_t samples) {
    if (samples == 0) {
        AM_STD::debugPrint("ERROR: AM_ParaMan::setMeterInterval 0 refused");
        return;
    }
    meterInterval = samples;
}

void AM_ParaMan::setCpuLoad(float percent) {
    cpuLoad = percent;
}
