// The bridge's parameter texts, locks, meta parameters and the modulators' list and lights.
#include <bit>
#include <cstdio>
#include <cstring>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewMessage.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"

namespace {

constexpr uint32_t kParamFlagModDepth = 0x40;
// The same bit of ModuleInfo::group that isModuleEnabled tests through kModuleOnBit; change both
// together.
constexpr int32_t kModuleEnabledBit = 0x100;
// A 32-bit float has 23 mantissa bits, so one activity word carries 23 flags and source 24 is the
// first in the second word.
constexpr int32_t kModulatorsPerWord = 23;

} // namespace

// The caller's buffer must hold at least 32 characters, the limit given to each snprintf here.
void AM_View_Interface::getParameterText(int32_t index, const float* value, char* text) {
    if (text == nullptr) return;
    if (value == nullptr) {
        std::snprintf(text, 32, "void");
        return;
    }
    const ParamInfo* info = getParameterInfo(index, false);
    // Types 2 and 3, and an index without a record, keep two decimals; the rest are cut to a whole
    // number. So 2.7 becomes "2.70" or "2".
    if (info == nullptr || info->type == 2 || info->type == 3)
        std::snprintf(text, 32, "%.2f", static_cast<double>(*value));
    else
        std::snprintf(text, 32, "%d", static_cast<int32_t>(*value));
}

void AM_View_Interface::setParameterLocked(ParamInfo* info, bool lock) {
    if (info == nullptr) return;
    const bool locked = (info->flags & kParamFlagLocked) != 0;
    // No message goes out when the lock already has the wanted state.
    if (locked == lock) return;
    if (lock)
        info->flags |= kParamFlagLocked;
    else
        info->flags &= ~kParamFlagLocked;
    char index[16];
    std::snprintf(index, sizeof index, "%d", info->ParamID);
    sendInterComMessage("PCore,GC1", lock ? "lock Parameter" : "unlock Parameter", index);
}

// Also restarts the walk of getNextMetaParameterName, so call this first and then ask for as many
// names as it returns.
int32_t AM_View_Interface::getNumMetaParameters() {
    metaCursor = 0;
    return metaParameterCount;
}

const char* AM_View_Interface::getNextMetaParameterName() {
    for (int32_t step = 0; step < numParameters; ++step) {
        // The cursor moves before it is read, so after a restart parameter 0 is looked at last:
        // with four parameters the order is 1, 2, 3, 0. The walk wraps round and repeats names,
        // and the step limit ends it when no parameter has type 2.
        metaCursor = metaCursor + 1 >= numParameters ? 0 : metaCursor + 1;
        const ParamInfo* info = getParameterInfo(metaCursor, false);
        if (info != nullptr && info->type == 2) return info->longName;
    }
    return "NoMeta";
}

// Fills modulatorList so that the entry at position i names the selector's value i.
// updateModulatorLights depends on this order to get from an activity bit to a name.
void AM_View_Interface::createModulatorList(const ParamInfo* selector) {
    if (selector == nullptr) return;
    if (!modulatorList.empty())
        AM_STD::debugPrint("Warning: AM_View_Interface::createModulatorList probably called multiple times ( "
                           "ModSourceString != nullptr )");
    modulatorList.clear();
    // The engine's texts of the selector's values: the sources' names.
    AM_AudioMan* engine = getAudioMan();
    const AM_Name32* names = nullptr;
    const int32_t listed =
        engine != nullptr ? engine->getParameterValueStrings(selector->ParamID, &names, false) : 0;
    const int32_t count = static_cast<int32_t>(selector->maxValue) + 1;
    for (int32_t i = 0; i < count; ++i) {
        // The list starts at value 0, the engine's texts at the selector's minimum. With a range
        // of 1 to 3, entry 0 is empty and entries 1 to 3 take names[0] to names[2]. A value
        // without a text gets an empty name, which keeps the later positions right.
        const int32_t position = i - static_cast<int32_t>(selector->minValue);
        modulatorList.emplace_back(
            names != nullptr && position >= 0 && position < listed ? names[position].text : "");
    }
}

bool AM_View_Interface::isModulationParameter(const ParamInfo* info) const {
    if (info == nullptr) return false;
    if (info->kind() == ParamKind::Integer && (info->flags & kParamFlagModSource) != 0) return true;
    if ((info->flags & kParamFlagModDepth) != 0) return true;
    return info->ParamID == modU1Index || info->ParamID == modU2Index;
}

void AM_View_Interface::updateModulatorLights(bool force) {
    const int32_t count = static_cast<int32_t>(modulatorList.size());
    // Returning here leaves lastModBits as it was, so a change that can't be shown yet is still
    // found on a later call.
    if (count == 0 || getNumModules() == 0) return;
    const int32_t indices[2] = {modU1Index, modU2Index};
    // A word whose index is below 1 is read as -1, which has all bits set, so its sources count as
    // on.
    for (int32_t w = 0; w < 2; ++w) {
        // The engine keeps each activity word as a float in [1, 2) whose mantissa bits are the flags, so
        // the word's bits are read, not its numeric value.
        const int32_t bits =
            indices[w] >= 1 ? std::bit_cast<int32_t>(getParameterValue(indices[w], false)) : -1;
        const int32_t remaining = count - kModulatorsPerWord * w;
        // Entry 0 of the list has no activity bit, hence the one taken off. With 30 entries the
        // first word covers entries 1 to 23 and the second, with 7 remaining, examines 6 bits for
        // entries 24 to 29. With 10 entries the second count is negative and its loop doesn't run.
        const int32_t examined = remaining >= kModulatorsPerWord + 1 ? kModulatorsPerWord : remaining - 1;
        for (int32_t b = 0; b < examined; ++b) {
            const bool on = ((bits >> b) & 1) != 0;
            const bool wasOn = ((lastModBits[w] >> b) & 1) != 0;
            // Only changed lights are reported, unless force asks for them all again.
            if (!force && on == wasOn) continue;
            const char* name = modulatorList[static_cast<std::size_t>(1 + kModulatorsPerWord * w + b)].text;
            if (ModuleInfo* module = findModuleInfo(name))
                module->group = on ? module->group | kModuleEnabledBit : module->group & ~kModuleEnabledBit;
            if (viewMan != nullptr)
                viewMan->broadcast(kGuiControlBit, kMessageModulatorLight, on, const_cast<char*>(name));
        }
        // Stored after the loop, because the loop compares each bit with the previous word.
        lastModBits[w] = bits;
    }
}

// Both numbers are zero-based here and one-based in the name: prefix "MT", meta 0 and slot 2 look
// for "MT13".
int32_t AM_View_Interface::findMetaParameter(const char* prefix, int32_t meta, int32_t slot) {
    char name[40];
    std::snprintf(name, sizeof name, "%.8s%d%d", prefix, meta + 1, slot + 1);
    return findCoreParameter(name);
}

// The result is -1 both for a slot whose parameter doesn't exist and for one that stores -1, the
// mark of a free slot.
int32_t AM_View_Interface::getMetaTarget(int32_t meta, int32_t slot) {
    const int32_t index = findMetaParameter("MT", meta, slot);
    return index >= 0 ? static_cast<int32_t>(getParameterValue(index, false)) : -1;
}

// With slot -1 this works as a toggle: a parameter the meta already drives is released, another
// one takes a free slot. With a slot given, it writes that slot directly, and 65535 clears it.
void AM_View_Interface::assignMetaTarget(int32_t meta, int32_t parameter, int32_t slot) {
    if (slot == -1 && parameter >= 1 && parameter <= 65534) {
        int32_t freeSlot = -1;
        // Counting down leaves the lowest free slot in freeSlot. With targets 5, -1, -1, 9,
        // assigning 7 takes slot 1, while assigning 9 finds slot 3 and turns the parameter into -1
        // to clear it.
        for (int32_t s = metaTargetCount - 1; s >= 0 && slot == -1; --s) {
            const int32_t target = getMetaTarget(meta, s);
            if (target == parameter) {
                slot = s;
                parameter = -1;
            } else if (target == -1) {
                freeSlot = s;
            }
        }
        if (slot == -1) slot = freeSlot;
    }
    // Still negative when the search met neither the parameter nor a free slot; nothing is changed
    // then.
    if (slot < 0) return;
    const int32_t targetIndex = findMetaParameter("MT", meta, slot);
    if (targetIndex < 0) return;
    const float stored = parameter == 65535 ? -1.0f : static_cast<float>(parameter);
    view_setParameter(targetIndex, &stored);

    const ParamInfo* target = stored >= 0 ? getParameterInfo(parameter, false) : nullptr;
    if (viewMan != nullptr) {
        if (AM_ViewInfoRecord* info = viewMan->getInfoRecord(0)) {
            const ParamInfo* metaInfo = nullptr;
            // meta is a position among the type 2 parameters in index order. seen grows only at
            // those, because the type is tested first.
            for (int32_t i = 0, seen = 0; i < numParameters && metaInfo == nullptr; ++i)
                if (const ParamInfo* p = getParameterInfo(i, false);
                    p != nullptr && p->type == 2 && seen++ == meta)
                    metaInfo = p;
            const char* metaName = metaInfo != nullptr ? metaInfo->longName : "";
            if (target != nullptr)
                std::snprintf(info->text, sizeof info->text, "%.20s -> %.36s", metaName, target->longName);
            else
                std::snprintf(info->text, sizeof info->text, "%.40s unassigned", metaName);
            viewMan->publishInfoRecord(0, true);
        }
    }
    const float minimum = target != nullptr ? target->minValue : -100.0f;
    const float maximum = target != nullptr ? target->maxValue : 100.0f;
    const float current = target != nullptr ? getParameterValue(target->ParamID, false) : 0.0f;
    // Both values are distances from the target's current value to its limits. For a range of 0 to
    // 10 and a current value of 4, ML gets 6 and MR gets -4. Without a target they get 100 and
    // -100.
    const struct {
        const char* prefix;
        float value;
    } ranges[] = {{"ML", maximum - current}, {"MR", minimum - current}};
    for (const auto& range : ranges) {
        const int32_t index = findMetaParameter(range.prefix, meta, slot);
        AM_AudioMan* engine = getAudioMan();
        if (index < 0 || engine == nullptr || getParameterInfo(index, false) == nullptr) continue;
        // The range comes before the value so that the new distance already fits. It spans the
        // target's full width both ways, -10 to 10 in the example above, since a distance can't be
        // larger than that.
        engine->setParameterRange(index, false, -(maximum - minimum), maximum - minimum, 0.0f);
        view_setParameter(index, &range.value);
    }
}
