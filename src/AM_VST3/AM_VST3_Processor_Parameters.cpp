/*
 * Answers the host's questions about parameters, units, programs and MIDI mapping, and takes the
 * values it sets through the edit controller. The value calls first test an id for the program and
 * controller ranges, then look it up with publishedInfo, which yields the engine's record or null.
 * ParamInfo converts between normalised and plain values, while text comes from the engine's value
 * lists or ZivParameter. The current program and the controller values are atomics, because
 * process writes them as well. Without an engine the parameter count is 0 and setParamNormalized
 * refuses the call.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "AM_VST3/AM_VST3_Processor.h"
#include "AM_VST3/AM_VST3_ViewInterface.h"
#include "AM_VST3/ZivParameter.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "platform/HostGuard.h"
#include "platform/vst3/Vst3String.h"
#include "product/Wendelgram_AudioMan.h"

using namespace vst3;
using AM_STD::debugPrint;
using AM_STD::debugPrintf;

namespace {

constexpr int32_t kProgramCount = 128;
// What the three value operations answer for an id that names no parameter: the error code as a number,
// which a host tells from every real value (those lie in [0, 1] or in a parameter's range).
constexpr double kUnknownIdValue = static_cast<double>(kInvalidArgument);
constexpr double kMax7Bit = 127.0;

// NaN and both infinities become 0, so even +infinity does not end up at 1. The finite test has to
// come first: std::clamp would let NaN through, and sevenBitOf would then cast it to an integer,
// which is undefined.
double clampUnit(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// Rounds to the nearest step: 0.5 gives floor(63.5 + 0.5) = 64. A value made as n / 127 comes back
// as n, so what getParamNormalized reports survives the round trip.
int32_t sevenBitOf(double normalized) {
    return std::clamp(static_cast<int32_t>(std::floor(clampUnit(normalized) * kMax7Bit + 0.5)), 0, 127);
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter string, so the two match only if both have ended:
    // "Bypass" against "Bypass 2" compares the terminator with a space and fails.
    return *a == *b;
}

} // namespace

int32_t AM_VST3_Processor::numPublished() {
    // A negative engine count is taken as 0, because getParameterInfo uses this number as the
    // start of the controller block.
    return engine != nullptr ? std::max(engine->getNumParameters(true), 0) : 0;
}

// The engine parameter an id names: a published index below 100000, an internal index + 100000 below 200000.
// Null for every other id and for indices the engine does not have.
ParamInfo* AM_VST3_Processor::publishedInfo(ParamID id) {
    if (engine == nullptr) return nullptr;
    if (id < static_cast<ParamID>(kInternalIdBase)) {
        if (static_cast<int32_t>(id) >= numPublished()) return nullptr;
        return engine->getParameterInfo(static_cast<int32_t>(id), true);
    }
    if (id < static_cast<ParamID>(kControllerIdBase)) {
        // The id is at least 100000 here, so the index cannot be negative and only the upper bound
        // needs a test: id 100007 is internal index 7.
        const int32_t index = static_cast<int32_t>(id) - kInternalIdBase;
        if (index >= engine->getNumParameters(false)) return nullptr;
        return engine->getParameterInfo(index, false);
    }
    return nullptr;
}

bool AM_VST3_Processor::isControllerId(ParamID id) const {
    // The block holds 130 * 16 = 2080 ids, 200000 to 202079. Passing this test is what keeps the
    // index into controllerValues within bounds.
    return id >= static_cast<ParamID>(kControllerIdBase) &&
           id < static_cast<ParamID>(kControllerIdBase + kNumControllerIds);
}

bool AM_VST3_Processor::isProgramId(ParamID id) const {
    // Under Cubase the id is not recognised here, so callers go on to publishedInfo, which returns
    // null for it.
    return id == static_cast<ParamID>(kProgramId) && !cubase;
}

int32_t AM_VST3_Processor::getParameterCount() {
    if (engine == nullptr) return 0;
    // The list runs published parameters, controllers, program change. With 10 published ones,
    // indices 0-9 are theirs, 10-2089 the controllers and 2090 the program, 2091 in all.
    // getParameterInfo relies on this order.
    return numPublished() + kNumControllerIds + (cubase ? 0 : 1);
}

tresult AM_VST3_Processor::getParameterInfo(int32_t paramIndex, ParameterInfo& info) {
    return hostGuarded("AM_VST3_Processor::getParameterInfo", kInternalError, [&] {
        const int32_t published = numPublished();
        if (engine == nullptr || paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
        // The branches below fill only some of the fields; the others keep their defaults, such as
        // the flags of a controller entry.
        info = ParameterInfo{};
        // The blocks are tested from the end of the list backwards. Under Cubase the count is one
        // smaller, so the range check above already keeps this branch from being reached.
        if (paramIndex >= published + kNumControllerIds) {
            info.id = kProgramId;
            toUtf16("Program", info.title, std::size(info.title));
            toUtf16("PRG", info.shortTitle, std::size(info.shortTitle));
            // A step count is one less than the number of values: 127 steps for 128 programs.
            info.stepCount = kProgramCount - 1;
            info.flags = ParameterInfo::kIsProgramChange;
            return kResultOk;
        }
        if (paramIndex >= published) {
            // k packs controller and channel as in applyControllerChange: k = 1187 is 74 * 16 + 3,
            // titled "CC 74, CH 4" with id 201187. Only the title counts channels from 1.
            const int32_t k = paramIndex - published;
            char title[32];
            std::snprintf(title, sizeof title, "CC %d, CH %d", k / 16, k % 16 + 1);
            info.id = static_cast<ParamID>(kControllerIdBase + k);
            toUtf16(title, info.title, std::size(info.title));
            toUtf16(title, info.shortTitle, std::size(info.shortTitle));
            info.stepCount = 127;
            return kResultOk;
        }
        const ParamInfo* record = engine->getParameterInfo(paramIndex, true);
        if (record == nullptr) return kInvalidArgument;
        ZivParameter(*record).fill(info);
        if (equalsIgnoringCase(record->longName, "Bypass") ||
            equalsIgnoringCase(record->shortName, "Bypass")) {
            // Added to the flags that fill has set, not put in their place; the single step makes
            // the parameter an on/off switch for the host.
            info.flags |= ParameterInfo::kIsBypass;
            info.stepCount = 1;
        }
        return kResultOk;
    });
}

tresult AM_VST3_Processor::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    return hostGuarded("AM_VST3_Processor::getParamStringByValue", kInternalError, [&] {
        if (string == nullptr) return kInvalidArgument;
        if (isProgramId(id) || isControllerId(id)) {
            toUtf16(std::to_string(sevenBitOf(valueNormalized)).c_str(), string, 128);
            return kResultOk;
        }
        const ParamInfo* info = publishedInfo(id);
        if (info == nullptr) return kInvalidArgument;
        if (info->isStepped()) {
            const AM_Name32* list = nullptr;
            const int32_t count = engine->getParameterValueStrings(info->ParamID, &list, false);
            // The list starts at the parameter's minimum, so the entry is the distance from it:
            // with a minimum of 1, a plain value of 3 picks entry 2, the third string.
            const auto entry = static_cast<int32_t>(info->toPlain(valueNormalized) - info->minValue);
            // A stepped parameter without a list, or with a value beyond its list, falls through
            // to the numeric text below.
            if (list != nullptr && entry >= 0 && entry < count) {
                // The length is bounded by the field's size, so a name that fills it without a
                // terminator is not read past its end.
                const std::string text(list[entry].text, strnlen(list[entry].text, sizeof list[entry].text));
                toUtf16(text.c_str(), string, 128);
                return kResultOk;
            }
        }
        toUtf16(ZivParameter(*info).toString(valueNormalized).c_str(), string, 128);
        return kResultOk;
    });
}

tresult AM_VST3_Processor::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    return hostGuarded("AM_VST3_Processor::getParamValueByString", kInternalError, [&] {
        if (string == nullptr) return kInvalidArgument;
        const std::string text = toUtf8(string, 128);
        if (isProgramId(id) || isControllerId(id)) {
            char* end = nullptr;
            const long long number = std::strtoll(text.c_str(), &end, 10);
            // Text without a leading number is refused. Anything after the number is ignored, and
            // numbers outside 0-127 are clamped: "200" becomes 1.0 and "-5" becomes 0.
            if (end == text.c_str()) return kInvalidArgument;
            valueNormalized = clampUnit(static_cast<double>(number) / kMax7Bit);
            return kResultOk;
        }
        const ParamInfo* info = publishedInfo(id);
        if (info == nullptr) return kInvalidArgument;
        valueNormalized = ZivParameter(*info).fromString(text);
        return kResultOk;
    });
}

// The host's view of a plain value: the straight line through the range in double precision, not snapped
// to steps, so that plainParamToNormalized (ParamInfo::toNormalized) gives the host its value back. What
// the engine keeps for a normalised value is ParamInfo::toPlain.
ParamValue AM_VST3_Processor::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    return hostGuarded("AM_VST3_Processor::normalizedParamToPlain", 0.0, [&] {
        const double value = clampUnit(valueNormalized);
        // The program stays unrounded while a controller goes to the nearest whole step: 0.5 gives
        // 63.5 here and 64 on the next line.
        if (isProgramId(id)) return std::min(value * kMax7Bit, kMax7Bit);
        if (isControllerId(id)) return std::floor(value * kMax7Bit + 0.5);
        const ParamInfo* info = publishedInfo(id);
        if (info == nullptr) return kUnknownIdValue;
        if (info->minValue == info->maxValue) return static_cast<double>(info->minValue);
        // Both ends are widened to double before the subtraction. For a range of -12 to 12, a
        // value of 0.75 gives -12 + 24 * 0.75 = 6.
        return static_cast<double>(info->minValue) +
               (static_cast<double>(info->maxValue) - static_cast<double>(info->minValue)) * value;
    });
}

ParamValue AM_VST3_Processor::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    return hostGuarded("AM_VST3_Processor::plainParamToNormalized", 0.0, [&] {
        if (isProgramId(id) || isControllerId(id)) return clampUnit(plainValue / kMax7Bit);
        const ParamInfo* info = publishedInfo(id);
        return info != nullptr ? info->toNormalized(plainValue) : kUnknownIdValue;
    });
}

ParamValue AM_VST3_Processor::getParamNormalized(ParamID id) {
    return hostGuarded("AM_VST3_Processor::getParamNormalized", 0.0, [&] {
        if (isProgramId(id)) return currentProgram.load(std::memory_order_acquire) / kMax7Bit;
        // Relaxed order is enough, as each controller value stands alone and no other data is
        // published with it.
        if (isControllerId(id))
            return controllerValues[id - kControllerIdBase].load(std::memory_order_relaxed) / kMax7Bit;
        const ParamInfo* info = publishedInfo(id);
        if (info == nullptr) return kUnknownIdValue;
        // The record's own ParamID is used with the internal numbering, so a published id and an
        // internal one take the same path from here on.
        return info->toNormalized(engine->getParameterValue(info->ParamID, false));
    });
}

tresult AM_VST3_Processor::setParamNormalized(ParamID id, ParamValue value) {
    return hostGuarded("AM_VST3_Processor::setParamNormalized", kInternalError, [&] {
        // Comes before the set, so a restart flag that the set itself raises waits for a later
        // delivery.
        deliverHostCalls();
        if (engine == nullptr) return kNotInitialized;
        if (isProgramId(id)) {
            const int32_t program = sevenBitOf(value);
            char name[64] = {};
            // The exchange lets only a real change load a program. process swaps the same atomic
            // in applyProgramChange, so if both bring the same new number, one loads it and the
            // other sees it as current.
            if (currentProgram.exchange(program, std::memory_order_acq_rel) != program)
                engine->setMidiProgram(program, name);
            return kResultOk;
        }
        if (isControllerId(id)) {
            // The value is clamped first because pressure and pitch bend use it directly, not just
            // its 7-bit form. The false marks a call from outside process, so a bank select
            // (controller 0) asks for no new titles.
            applyControllerChange(static_cast<int32_t>(id) - kControllerIdBase, clampUnit(value), 0, false);
            return kResultOk;
        }
        const ParamInfo* info = publishedInfo(id);
        if (info == nullptr) return kInvalidArgument;
        // The host tells the controller a value it already has (its automation, its own editor): not a
        // change of ours to report back.
        const AM_VST3_HostChangeMark::Scope hostsOwn(controllerChange, info->ParamID);
        engine->setParameterValue(info->ParamID, info->toPlain(value), false);
        return kResultOk;
    });
}

tresult AM_VST3_Processor::setComponentHandler(IComponentHandler* handler) {
    return hostGuarded("AM_VST3_Processor::setComponentHandler", kInternalError, [&] {
        if (handler == componentHandler) return kResultOk;
        // The new handler is referenced before the old one is let go, and a null handler simply
        // drops the old. The object holds one reference to whatever componentHandler points to.
        if (handler != nullptr) handler->addRef();
        if (componentHandler != nullptr) componentHandler->release();
        componentHandler = handler;
        // Restart flags collected earlier can go to the new handler at once.
        deliverHostCalls();
        return kResultOk;
    });
}

tresult AM_VST3_Processor::setComponentState(IBStream*) {
    // Component and controller are one object, so setState has already applied this state and
    // there is nothing to copy over.
    return kResultOk;
}

IPlugView* AM_VST3_Processor::createView(FIDString name) {
    return hostGuarded(
        "AM_VST3_Processor::createView", static_cast<IPlugView*>(nullptr), [&]() -> IPlugView* {
            if (name == nullptr || (std::strcmp(name, "editor") != 0 && std::strcmp(name, "Editor") != 0))
                return nullptr;
            if (editorView == nullptr) {
                editorView = new AM_VST3_ViewInterface(this); // the processor's reference
            }
            // This reference belongs to the caller. Without it, the host's release of the view
            // would use up the processor's own reference and leave editorView dangling.
            editorView->addRef();
            return editorView;
        });
}

// ---- IUnitInfo: a root unit with the single program list, and one unit per engine module.

int32_t AM_VST3_Processor::getUnitCount() {
    return engine != nullptr ? engine->getNumModules() + 1 : 1;
}

tresult AM_VST3_Processor::getUnitInfo(int32_t unitIndex, UnitInfo& info) {
    return hostGuarded("AM_VST3_Processor::getUnitInfo", kInternalError, [&] {
        // The root is answered before the engine is tested, since getUnitCount reports one unit
        // even without an engine.
        if (unitIndex == 0) {
            info.id = 0;
            info.parentUnitId = -1;
            toUtf16("Root", info.name, std::size(info.name));
            // List 0 is the one getProgramListInfo describes; -1 means no list, in step with
            // getProgramListCount returning 0 under Cubase.
            info.programListId = cubase ? -1 : 0;
            return kResultOk;
        }
        if (engine == nullptr || unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
        // Unit 0 is the root, so unit n stands for module n - 1. The modules all hang directly
        // below the root.
        const ModuleInfo* module = engine->getModuleInfo(unitIndex - 1);
        if (module == nullptr) return kInvalidArgument;
        info.id = unitIndex;
        info.parentUnitId = 0;
        const std::string name(module->longName, strnlen(module->longName, sizeof module->longName));
        toUtf16(name.c_str(), info.name, std::size(info.name));
        info.programListId = -1;
        return kResultOk;
    });
}

int32_t AM_VST3_Processor::getProgramListCount() {
    return cubase ? 0 : 1;
}

tresult AM_VST3_Processor::getProgramListInfo(int32_t listIndex, ProgramListInfo& info) {
    if (cubase) return kNotImplemented;
    if (listIndex != 0) return kInvalidArgument;
    info.id = 0;
    toUtf16("program", info.name, std::size(info.name));
    info.programCount = kProgramCount;
    return kResultOk;
}

tresult AM_VST3_Processor::getProgramName(ProgramListID, int32_t programIndex, String128 name) {
    if (cubase) return kNotImplemented;
    if (name == nullptr || programIndex < 0 || programIndex >= kProgramCount) return kInvalidArgument;
    if (engine == nullptr) return kNotInitialized;
    // The program a program change would load, by its name; a number without a program keeps its number.
    char programName[AM_MidiProgram::kNameSize] = {};
    // The list id is not looked at, as there is a single list. Number 5 without a program reads
    // "Program 5", counted from 0 like the index.
    const std::string text = engine->getMidiProgramName(programIndex, programName, sizeof programName)
                                 ? std::string(programName)
                                 : "Program " + std::to_string(programIndex);
    toUtf16(text.c_str(), name, 128);
    return kResultOk;
}

tresult AM_VST3_Processor::getProgramInfo(ProgramListID, int32_t, const char*, String128) {
    return kNotImplemented;
}

tresult AM_VST3_Processor::hasProgramPitchNames(ProgramListID, int32_t) {
    return kNotImplemented;
}

tresult AM_VST3_Processor::getProgramPitchName(ProgramListID, int32_t, int16_t, String128) {
    return kNotImplemented;
}

UnitID AM_VST3_Processor::getSelectedUnit() {
    return 0;
}

tresult AM_VST3_Processor::selectUnit(UnitID unitId) {
    // Only the root can be selected, which agrees with getSelectedUnit always answering 0.
    return unitId == 0 ? kResultOk : kInvalidArgument;
}

tresult AM_VST3_Processor::getUnitByBus(MediaType, BusDirection, int32_t, int32_t, UnitID& unitId) {
    unitId = 0;
    return kResultOk;
}

tresult AM_VST3_Processor::setUnitProgramData(int32_t, int32_t, IBStream*) {
    return kNotImplemented;
}

// ---- IMidiMapping

tresult AM_VST3_Processor::getMidiControllerAssignment(int32_t busIndex, int16_t channel,
                                                       CtrlNumber controller, ParamID& id) {
    if (busIndex != 0 || channel < 0 || channel > 15 || controller < 0 || controller >= kNumControllers)
        return kResultFalse;
    // The inverse of the split in applyControllerChange: controller 1 on channel 2 gives 200000 +
    // 16 + 2 = 200018, and pitch bend on channel 15 gives 202079, the last id of the block.
    id = static_cast<ParamID>(kControllerIdBase + controller * 16 + channel);
    return kResultOk;
}
