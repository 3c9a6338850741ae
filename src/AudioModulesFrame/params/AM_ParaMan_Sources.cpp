// The parameter manager's modulation-source usage, XY controllers and meters.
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

void AM_ParaMan::updateModSourceUsage(bool resetInactive) {
    if (context == nullptr) return;
    sourceUsage.beginRecount(*context);
    for (int32_t k = 0; k < numSelectors; ++k) {
        const int32_t index = selectors[k];
        const ParamInfo& info = table[index];
        auto* cell = static_cast<int32_t*>(destinations[index]);
        if (cell == nullptr || loadCell(*cell) == 0) continue;
        AM_AudioObject* owner = moduleOwner(info.moduleIndex);
        const bool active =
            owner != nullptr && (owner->isActiveFor(index) || (owner->flags & kFlagModulationDependent) != 0);
        if (active) {
            int32_t source = loadCell(*cell);
            if ((info.flags & kParamFlagSecondSourceList) != 0)
                source = source >= 0 && source < numVoiceModulators ? voiceModulatorSources[source] : 0;
            changeModSourceUsage(source, true);
        } else if (resetInactive) {
            storeValueCell(index, info.snapToStep(info.defaultValue));
            storeCell(*cell, static_cast<int32_t>(valueCell(index)));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// XY controllers

// The target's range and values are set on the calling thread; the record itself, which the render reads,
// is handed to the audio thread once that runs: the latest target asked for is kept in the record's request
// cell, and the process function applies it at the start of the next chunk.
void AM_ParaMan::setParameterRange(int32_t index, float minimum, float maximum, float defaultValue) {
    if (table == nullptr || index < 0 || index >= numParams) return;
    table[index].publishRange(minimum, maximum, defaultValue);
}

void AM_ParaMan::setMetaTarget(int32_t controller, int32_t record, int32_t target) {
    if (controller < 0 || controller >= numXY || record < 0 || record >= targetsPerXY ||
        metaRecords == nullptr)
        return;
    const int32_t controllerIndex = firstParameterIndex + controller;
    const float position = getParam(controllerIndex, false);
    const int32_t slot = controller * targetsPerXY + record;
    std::atomic_ref<int32_t> asked(metaAsked[slot]);
    if (target == -2) {
        target = asked.load(std::memory_order_relaxed);
    } else {
        if (target < 0 || target >= numParams) target = -1;
        if (target >= 0) {
            setParam(target, getParam(target, false), kReapplySampleRate, false);
            const float span = table[target].maxValue - table[target].minValue;
            const int32_t depthBase = firstParameterIndex + numXY + slot * kRecordsPerXYTarget;
            for (const int32_t depth : {depthBase + 1, depthBase + 2})
                setParameterRange(depth, -span, span, table[depth].readRange().defaultValue);
        }
        const int32_t previous = asked.exchange(target, std::memory_order_relaxed);
        if (target != previous && previous >= 0)
            setParam(previous, getParam(previous, false), kReapplySampleRate, false);
    }
    if (rampList.isStarted()) {
        std::atomic_ref<uint32_t>(metaPending[slot]).store(1, std::memory_order_release);
        anyMetaRequest.store(true, std::memory_order_release);
    } else {
        applyMetaTarget(slot, target);
    }
    setParam(controllerIndex, position, kReapplySampleRate, false);
}

// Points record `slot` at `target` (-1 none): its depths are clamped into the target's span and its offset
// follows the controller's position; the old target's variable is rewritten without the offset.
// [audio thread] Or the setting thread before the audio thread first ran.
void AM_ParaMan::applyMetaTarget(int32_t slot, int32_t target) {
    MetaRecord& meta = metaRecords[slot];
    if (target >= 0) {
        const float span = table[target].maxValue - table[target].minValue;
        const int32_t depthBase = firstParameterIndex + numXY + slot * kRecordsPerXYTarget;
        storeCell(meta.positiveDepth, std::clamp(loadCell(meta.positiveDepth), -span, span));
        storeCell(meta.negativeDepth, std::clamp(loadCell(meta.negativeDepth), -span, span));
        storeValueCell(depthBase + 1, loadCell(meta.positiveDepth));
        storeValueCell(depthBase + 2, loadCell(meta.negativeDepth));
    }
    if (target != meta.target && meta.target >= 0) metaChanged.store(true, std::memory_order_release);
    meta.target = target;
    const float position = valueCell(firstParameterIndex + slot / targetsPerXY);
    meta.offset = position > 0.0f ? loadCell(meta.positiveDepth) * position * 0.01f
                                  : loadCell(meta.negativeDepth) * position * -0.01f;
}

// Applies the XY records asked for since the last chunk. [audio thread]
void AM_ParaMan::takeMetaRequests() {
    if (!anyMetaRequest.exchange(false, std::memory_order_acquire)) return;
    for (int32_t slot = 0; slot < numXY * targetsPerXY; ++slot) {
        if (std::atomic_ref<uint32_t>(metaPending[slot]).exchange(0, std::memory_order_acquire) == 0)
            continue;
        applyMetaTarget(slot, std::atomic_ref<int32_t>(metaAsked[slot]).load(std::memory_order_relaxed));
    }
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
        const float value = valueCell(index);
        const float written = loadCell(*cell);
        if (written == value) continue;
        AM_STD::debugPrintf("Updating %s %f -> %f", table[index].longName, static_cast<double>(written),
                            static_cast<double>(value));
        storeCell(*cell, value);
    }
}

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
