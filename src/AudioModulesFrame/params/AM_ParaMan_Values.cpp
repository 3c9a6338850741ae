// The parameter manager's values: the central setter, the ramps that smooth changes and the process
// function that advances them once per chunk.
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <algorithm>
#include <atomic>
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

namespace {} // namespace

// ---------------------------------------------------------------------------------------------------------
// Setting values

ParamInfo* AM_ParaMan::getParamInfo(int32_t index) {
    if (table == nullptr || index < 0 || index >= numParams) return nullptr;
    return &table[index];
}

void AM_ParaMan::setParameter(int32_t index, float value, float extra, bool immediate) {
    setParam(index, value, extra, immediate);
}

// A set takes effect at once when asked, while a preset is read, until the process function first ran
// (nothing would advance a ramp before), and after a load until the process function's next run.
bool AM_ParaMan::isImmediate(bool requested) const {
    return requested || readingLevel.load(std::memory_order_relaxed) >= 1 ||
           rampImmediate.load(std::memory_order_relaxed) || !rampList.isStarted() ||
           rampList.isHoldingImmediate();
}

// Clamps `value` into the parameter's range, read whole (a depth's range may change on another thread);
// false for a value that is not a number.
bool AM_ParaMan::clampValue(const ParamInfo& info, float& value) const {
    if (std::isnan(value)) return false;
    const ParamInfo::Range range = info.readRange();
    if (value > range.maximum) value = range.maximum;
    if (value >= range.minimum) return true;
    if (std::strcmp(info.longName, "Revision") == 0)
        AM_STD::debugPrintf("Preset for rev %d loaded into rev %d, %s", static_cast<int32_t>(value),
                            static_cast<int32_t>(range.minimum), info.longName);
    else
        AM_STD::debugPrintf("value < params_Info[ id ].minValue %s %f < %f", info.longName,
                            static_cast<double>(value), static_cast<double>(range.minimum));
    value = range.minimum;
    return true;
}

void AM_ParaMan::setParam(int32_t index, float value, float extra, bool immediate) {
    immediate = isImmediate(immediate);
    if (table == nullptr || index < 0 || index >= numParams) {
        AM_STD::debugPrintf("Can't set Parmeter with ID %d\n", index);
        return;
    }
    const ParamInfo& info = table[index];
    if (info.kind() == ParamKind::Complex) return;
    if (info.kind() == ParamKind::Display) {
        AM_STD::debugPrintf("AM_ParaMan::setParam k_meter %d %s\n", index, info.longName);
        return;
    }
    if (!clampValue(info, value)) {
        AM_STD::debugPrintf("ERROR: AM_ParaMan::setParam %d %s: not a number, value kept", index,
                            info.longName);
        return;
    }
    SetPath path = SetPath::Common;
    if ((info.flags & kParamFlagSmoothed) != 0 && rampSlots[index] >= 0)
        path = requestRamp(index, info, value, immediate);
    if (path == SetPath::Common) storeValue(index, info, value);
    notifyOwner(index, info, value, extra);
    markChangedForView(index);
    if (changeListener != nullptr) changeListener->parameterChanged(index, value);
}

// A smoothed parameter's new target is handed to the audio thread, which alone touches the ramps. Until
// the audio thread first ran nothing advances a ramp: the caller applies the value at once (its variable
// written here, XY coordinates included), and the audio thread's first run settles every ramp on its value.
AM_ParaMan::SetPath AM_ParaMan::requestRamp(int32_t index, const ParamInfo& info, float value,
                                            bool immediate) {
    const int32_t slot = rampSlots[index];
    if (rampList.isStarted()) {
        rampList.request(slot, value, immediate);
        return SetPath::Notify;
    }
    rampList.record(slot, value);
    writeDestination(index, info, value);
    return SetPath::Common;
}

// The audio thread's first run: every ramp rests on its parameter's value as the setters left it, and from
// now on setters hand their targets over. [audio thread]
void AM_ParaMan::takeOverRamps() {
    for (int32_t slot = 0; slot < rampList.size(); ++slot) {
        AM_RampList::Ramp& ramp = rampList[slot];
        settleRamp(ramp, valueCell(ramp.parameter));
    }
    rampList.start();
}

// Applies the targets handed over since the last chunk. [audio thread]
void AM_ParaMan::takeRampRequests() {
    rampList.takeRequests([this](AM_RampList::Ramp& ramp, float target, bool immediate) {
        const int32_t index = ramp.parameter;
        const ParamInfo& info = table[index];
        if (rampValue(index, info, target, immediate) == SetPath::Common) writeValueNow(index, info, target);
    });
}

// The ramp side of a set of a smoothed parameter. Returns whether the value goes the common way (stored
// and written at once) or only the owner is told while the ramp runs.
AM_ParaMan::SetPath AM_ParaMan::rampValue(int32_t index, const ParamInfo& info, float value, bool immediate) {
    const int32_t slot = rampSlots[index];
    AM_RampList::Ramp& ramp = rampList[slot];
    if (ramp.listPosition < 0 && ramp.remaining > 0) {
        settleRamp(ramp, value);
        storeValueCell(index, value);
    }
    const bool running = ramp.listPosition >= 0;
    float factor = kRampStepFactor;
    int32_t steps = kRampSteps;
    if (immediate) {
        storeValueCell(index, value);
        factor = 1.0f;
        steps = 1;
    }
    const bool targetChanged = ramp.target != value;
    ramp.target = value;
    float distance = value - valueCell(index);
    if ((info.flags & kParamFlagCyclic) != 0) {
        const float span = info.maxValue - info.minValue;
        const float otherWay = distance >= 0.0f ? distance - span : span + distance;
        if (std::fabs(otherWay) < std::fabs(distance)) distance = otherWay;
    }
    if (distance == 0.0f && !running) immediate = true;
    if (targetChanged || immediate) {
        ramp.step = distance * factor;
        ramp.remaining = steps;
    }
    if (running) return immediate ? SetPath::Common : SetPath::Notify;
    if (immediate) {
        settleRamp(ramp, value);
        storeValueCell(index, value);
        writeDestination(index, info, value);
        return SetPath::Common;
    }
    rampList.run(slot);
    return SetPath::Notify;
}

// An idle ramp that rests on `value`.
void AM_ParaMan::settleRamp(AM_RampList::Ramp& ramp, float value) {
    ramp.step = 0.0f;
    ramp.remaining = -1;
    ramp.target = value;
    ramp.listPosition = -1;
}

// Writes `value` to the parameter's variable as its kind stores it, as one atomic word: threads other than
// the setting one read variables as such words (the product's idle tick reads "Quality", getParam any).
// XY coordinates reach their variable only through the ramp, never here.
void AM_ParaMan::writeDestination(int32_t index, const ParamInfo& info, float value) {
    void* destination = destinations[index];
    if (destination == nullptr) return;
    if (info.kind() == ParamKind::Continuous || info.kind() == ParamKind::XYCoordinate)
        std::atomic_ref<float>(*static_cast<float*>(destination)).store(value, std::memory_order_relaxed);
    else if (info.isStepped())
        std::atomic_ref<int32_t>(*static_cast<int32_t*>(destination))
            .store(static_cast<int32_t>(info.snapToStep(value)), std::memory_order_relaxed);
}

// Stores the value and writes the variable; a changed source selector of an active module has the
// source usage recounted.
void AM_ParaMan::storeValue(int32_t index, const ParamInfo& info, float value) {
    if (!writeValue(index, info, value)) return;
    if (!info.isStepped() || (info.flags & kParamFlagModSource) == 0) return;
    AM_AudioObject* owner = moduleOwner(info.moduleIndex);
    if (owner != nullptr && (owner->isActiveFor(index) || (owner->flags & kFlagModulationDependent) != 0))
        requestUsageRecount();
}

// Stores the value and has the variable written (XY coordinates excepted): at once until the audio thread
// runs, from then on by the audio thread at the start of its next chunk, so that a module's variables change
// only between two chunks and only one thread writes them. False without a variable.
bool AM_ParaMan::writeValue(int32_t index, const ParamInfo& info, float value) {
    if (!rampList.isStarted()) return writeValueNow(index, info, value);
    storeValueCell(index, info.snapToStep(value));
    if (destinations[index] == nullptr || info.kind() == ParamKind::XYCoordinate) return false;
    markPendingWrite(index);
    return true;
}

// Stores the value and writes the variable at once (XY coordinates excepted); false without a variable.
// [audio thread] Or the setting thread before the audio thread first ran.
bool AM_ParaMan::writeValueNow(int32_t index, const ParamInfo& info, float value) {
    storeValueCell(index, info.snapToStep(value));
    if (destinations[index] == nullptr || info.kind() == ParamKind::XYCoordinate) return false;
    writeDestination(index, info, value);
    return true;
}

// The value cell is stored before the bit is raised (release), and the bit before the summary flag, so the
// audio thread that takes either also sees the value.
void AM_ParaMan::markPendingWrite(int32_t index) {
    std::atomic_ref<uint32_t>(pendingWrites[index / 32])
        .fetch_or(1u << (index % 32), std::memory_order_release);
    anyPendingWrite.store(true, std::memory_order_release);
}

// As markPendingWrite: the value is stored before the bit, the bit before the summary flag.
void AM_ParaMan::markChangedForView(int32_t index) {
    if (changedForView == nullptr) return;
    std::atomic_ref<uint32_t>(changedForView[index / 32])
        .fetch_or(1u << (index % 32), std::memory_order_release);
    anyChangedForView.store(true, std::memory_order_release);
}

bool AM_ParaMan::isPendingWrite(int32_t index) const {
    return (std::atomic_ref<uint32_t>(pendingWrites[index / 32]).load(std::memory_order_acquire) &
            (1u << (index % 32))) != 0;
}

void AM_ParaMan::takeHandOvers() {
    takePendingWrites();
    xy.takeRequests();
}

// Writes the plain values set since the last chunk to their variables. [audio thread]
void AM_ParaMan::takePendingWrites() {
    if (!anyPendingWrite.exchange(false, std::memory_order_acquire)) return;
    const int32_t words = (numParams + 31) / 32;
    for (int32_t w = 0; w < words; ++w) {
        std::atomic_ref<uint32_t> word(pendingWrites[w]);
        if (word.load(std::memory_order_relaxed) == 0) continue;
        for (uint32_t bits = word.exchange(0, std::memory_order_acquire); bits != 0; bits &= bits - 1) {
            const int32_t index = w * 32 + std::countr_zero(bits);
            writeDestination(index, table[index], valueCell(index));
        }
    }
}

// The usage words are read by the render, so once the audio thread runs it alone recounts them, at the
// start of its next chunk.
void AM_ParaMan::requestUsageRecount() {
    if (!rampList.isStarted()) {
        updateModSourceUsage(false);
        return;
    }
    usageRecountRequested.store(true, std::memory_order_release);
}

// The owner hears of a set when the parameter has no variable or asks for it (0x80); a parameter
// reference takes back the value the owner leaves. With 0x20 the owner then tells every object.
void AM_ParaMan::notifyOwner(int32_t index, const ParamInfo& info, float value, float extra) {
    AM_AudioObject* owner = moduleOwner(info.moduleIndex);
    if (owner == nullptr) return;
    if (destinations[index] == nullptr || (info.flags & kParamFlagNotifyOwner) != 0) {
        float told = info.snapToStep(value);
        owner->setParameter(info.localIndex, told, extra);
        if (info.kind() == ParamKind::ParameterReference) storeValueCell(index, told);
    }
    if ((info.flags & kParamFlagNotifyHost) != 0)
        owner->sendMessage(0, kMessageParameterSet, owner->moduleIndex, owner->data);
}

float AM_ParaMan::getParam(int32_t index, bool published) {
    if (table == nullptr) return 0.0f;
    if (published) {
        if (index < 0 || index >= numPublished) return 0.0f;
        index = publishedToInternal[index];
    }
    if (index < 0 || index >= numParams) return 0.0f;
    const ParamInfo& info = table[index];
    const void* destination = destinations[index];
    if ((info.flags & kParamFlagSmoothed) != 0 && rampSlots[index] >= 0)
        return rampList.requestedTarget(rampSlots[index]);
    // A variable is read as the atomic word other threads write (a load writes "outDated" while the render
    // reports it as a meter); a value still on its way to its variable answers from its cell.
    if (info.kind() == ParamKind::Display)
        return destination != nullptr ? loadCell(*static_cast<const float*>(destination)) : valueCell(index);
    if (info.kind() == ParamKind::Integer && destination != nullptr && !isPendingWrite(index))
        return static_cast<float>(loadCell(*static_cast<const int32_t*>(destination)));
    return valueCell(index);
}

void* AM_ParaMan::getParameterDestination(int32_t index) {
    return table != nullptr && index >= 0 && index < numParams ? destinations[index] : nullptr;
}

void AM_ParaMan::setParameterDestination(int32_t index, void* address) {
    if (table != nullptr && index >= 0 && index < numParams) destinations[index] = address;
}

// ---------------------------------------------------------------------------------------------------------
// The process function: one run per chunk, first module of the root circuit

ProcessFunction AM_ParaMan::getProcessFunction(RenderContext*) {
    return &AM_ParaMan::processParameters;
}

void AM_ParaMan::processParameters(int32_t*, int32_t*, ModuleEntry* entry, RenderContext*) {
    auto* manager = static_cast<AM_ParaMan*>(entry->object);
    manager->traceLabel("in");
    if (!manager->rampList.isStarted()) manager->takeOverRamps();
    manager->takeRampRequests();
    manager->takeHandOvers();
    if (manager->usageRecountRequested.exchange(false, std::memory_order_acquire))
        manager->updateModSourceUsage(false);
    if (manager->xy.takeChanged()) manager->updateMetaParameters();
    manager->runRamps();
    manager->writeTouched();
    manager->xy.applyOffsets();
    manager->traceLabel("out");
}

// Advances every running ramp by one step; the last step lands exactly on the target and takes the ramp
// out of the list.
void AM_ParaMan::runRamps() {
    rampList.advanceAll([this](AM_RampList::Ramp& ramp) {
        const int32_t index = ramp.parameter;
        const ParamInfo& info = table[index];
        if (!touchedMarks[index]) {
            touchedMarks[index] = 1;
            touchedList[numTouched++] = index;
        }
        if (--ramp.remaining > 0) {
            float value = valueCell(index) + ramp.step;
            if ((info.flags & kParamFlagCyclic) != 0) {
                const float span = info.maxValue - info.minValue;
                if (value < info.minValue) value += span;
                if (value > info.maxValue) value -= span;
            }
            storeValueCell(index, value);
            return true;
        }
        ramp.remaining = -1;
        storeValueCell(index, ramp.target);
        return false;
    });
}

// Writes the touched parameters to their variables, last touched first, and clears the marks.
void AM_ParaMan::writeTouched() {
    while (numTouched > 0) {
        const int32_t index = touchedList[--numTouched];
        touchedMarks[index] = 0;
        writeDestination(index, table[index], valueCell(index));
    }
}
