// The parameter manager's complex parameters and the reactions to its own parameters.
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

using paraman::fixedLocal;

constexpr int32_t kLevelChannels = 16;
constexpr int32_t kLevelsKeepAlive = 2000;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Complex parameters

void AM_ParaMan::setParameterValueComplex(int32_t index, const char* data, uint32_t length) {
    if (data == nullptr) {
        AM_STD::debugPrint("AM_ParaMan::setParameterValueComplex with NULL data");
        return;
    }
    const ParamInfo* info = getParamInfo(index);
    if (info == nullptr) {
        AM_STD::debugPrintf("WTF? AM_ParaMan::setParameterValueComplex Param %d is NULL", index);
        return;
    }
    if (info->kind() != ParamKind::Complex) return;
    AM_AudioObject* owner = moduleOwner(info->moduleIndex);
    const auto size = static_cast<uint32_t>(info->maxValue);
    const uint32_t n = length > 0 && length < size ? length : size;
    uint32_t copied = n;
    if (info->type == kParamTypeComplexText) {
        const std::size_t textLength = strnlen(data, n);
        if (n == 0 || textLength > n - 1) {
            AM_STD::debugPrintf("ALERT! AM_AudioMan::setParameterValueComplex text too long for %s (%d)",
                                info->longName, static_cast<int32_t>(n));
            return;
        }
        copied = static_cast<uint32_t>(textLength) + 1;
    } else if (length > size) {
        AM_STD::debugPrintf("ALERT! PARAMAN COMPLEX PARAM TOO BIG (%d - %d) - %s %s",
                            static_cast<int32_t>(length), static_cast<int32_t>(size),
                            owner != nullptr ? owner->name : "", info->longName);
        return;
    }
    if (owner == nullptr) return;
    void* storage = owner->getParameterPointer(info->localIndex);
    if (storage != nullptr) {
        std::memcpy(storage, data, copied);
        // Shorter data clears the rest of the whole cell, so that nothing of an earlier value survives
        // behind it and travels on in saved states.
        std::memset(static_cast<char*>(storage) + copied, 0, size - copied);
    }
    const bool notify = (info->flags & kParamFlagNotifyOwner) != 0;
    if (storage == nullptr || notify)
        owner->setParameterComplex(info->localIndex, data, static_cast<int32_t>(n));
    // The open editor shows the new block at its tick, as it shows plain values (a preset load, the host).
    markChangedForView(index);
    if (!notify) return;
    float zero = 0.0f;
    owner->setParameter(info->localIndex, zero, 0.0f);
}

int32_t AM_ParaMan::registerComplexUpdate(void* object) {
    if (object == nullptr) return -1;
    for (int32_t slot = 0; slot < kComplexUpdateSlots; ++slot)
        if (complexQueue[slot] == object) return slot;
    // The slot first, then the flag: an editor that sees the flag finds the object.
    int32_t unused = 0;
    while (unused < kComplexUpdateSlots && complexQueue[unused] != nullptr)
        ++unused;
    complexQueue[unused < kComplexUpdateSlots ? unused : 0] = object;
    complexUpdateQueued.store(true);
    return -1;
}

void* AM_ParaMan::getParameterData(int32_t local) {
    const int32_t k = local - fixedBase();
    if (k == fixedLocal(Fixed::Levels)) {
        fillLevels();
        return levels;
    }
    if (k == fixedLocal(Fixed::UpdateComplex)) {
        // The flag is lowered before the look and raised again after a find, so that an object queued
        // during the look still raises it.
        complexUpdateQueued.store(false);
        dequeuedComplex = nullptr;
        for (void*& slot : complexQueue) {
            if (slot == nullptr) continue;
            dequeuedComplex = slot;
            slot = nullptr;
            break;
        }
        if (dequeuedComplex != nullptr) complexUpdateQueued.store(true);
        return &dequeuedComplex;
    }
    AM_STD::debugPrint("AM_ParaMan::getParameterData ( int id ) wrong id!!!|n");
    return nullptr;
}

// One byte per host channel: the input level code in the high nibble, the output code in the low one.
// Code 0: channel absent; 1: below 0.001; else 2 to 15 over the level up to 1.
void AM_ParaMan::fillLevels() {
    AM_EngineMeters* meters = paraEngine.getEngineMeters();
    const auto code = [](float level) -> uint8_t {
        if (!(level >= 0.0f)) return 0;
        if (level < 0.001f) return 1;
        return static_cast<uint8_t>(std::floor(13.0f * std::min(level, 1.0f)) + 2.0f);
    };
    for (int32_t channel = 0; channel < kLevelChannels; ++channel)
        levels[channel] = static_cast<uint8_t>(code(meters->inputLevels[channel]) << 4 |
                                               code(meters->outputLevels[channel]));
    meters->channelMeterKeepAlive = kLevelsKeepAlive;
}

// ---------------------------------------------------------------------------------------------------------
// The manager's own parameters

void AM_ParaMan::setParameter(int32_t local, float& value, float) {
    if (table == nullptr) return;
    if (local >= numXY && local < usageBase()) {
        xy.setRecordParameter(local - numXY, value);
        return;
    }
    if (local >= matrixBase() && local < fixedBase()) {
        if ((local - matrixBase()) % kRecordsPerMatrixSlot == 0) setOwnMatrixTarget(local, value);
        return;
    }
    switch (static_cast<Fixed>(local - fixedBase())) {
    case Fixed::PatchFileName:
        if (!loading) paraEngine.callHostCallback(kHostCallbackAllValuesChanged, 0);
        return;
    case Fixed::MidiLearnCommand:
        runMidiLearnCommand();
        return;
    case Fixed::ControlA:
    case Fixed::ControlB:
        paraEngine.callHostCallback(kHostCallbackControllerAssignChanged, 0);
        return;
    default:
        return;
    }
}

// A matrix target must be none or a float parameter after the slot's own records, of a known module.
void AM_ParaMan::setOwnMatrixTarget(int32_t local, float& value) {
    const int32_t slot = (local - matrixBase()) / kRecordsPerMatrixSlot;
    auto target = static_cast<int32_t>(value);
    const bool valid = target >= firstParameterIndex + local && target < numParams &&
                       table[target].kind() == ParamKind::Continuous &&
                       isKnownModule(table[target].moduleIndex);
    if (!valid) target = -1;
    value = static_cast<float>(target);
    if (context == nullptr || context->modAssignments == nullptr || slot >= context->numModAssignments)
        return;
    context->modAssignments[slot].parameter = target;
    paraEngine.invalidateModAssignments();
}

bool AM_ParaMan::isKnownModule(int32_t moduleIndex) {
    const int32_t count = paraEngine.getNumModules();
    for (int32_t i = 0; i < count; ++i) {
        const ModuleInfo* info = paraEngine.getModuleInfo(i);
        if (info != nullptr && info->moduleIndex == moduleIndex) return true;
    }
    return false;
}

// "MIDI Learn Cmd" carries a target parameter and a command: 0 remove its assignments, 1 learn only it
// (-1 ends learning), 3 add it to the learn targets, 4 clear every assignment.
void AM_ParaMan::runMidiLearnCommand() {
    const int32_t target = midiLearnCommand[0];
    switch (midiLearnCommand[1]) {
    case 0:
        paraEngine.removeMidiAssigns(target);
        return;
    case 1:
        paraEngine.startMidiLearn(target);
        return;
    case 3:
        if (target >= 0) paraEngine.addMidiLearnTarget(target);
        return;
    case 4:
        paraEngine.clearMidiAssigns();
        return;
    default:
        return;
    }
}
