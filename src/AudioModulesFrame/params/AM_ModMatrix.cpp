/*
 * Finds the modulation-matrix modules of one instance by the naming scheme of their parameters and
 * answers which slots link a source to a target. The constructor scans the modules once and keeps
 * the accepted records; the later queries walk that list but read the source and target values
 * afresh through the view, so they follow edits made since. The records hold borrowed pointers to
 * the view and to module names, so the set must not outlive either. Slot parameters are looked up
 * by a name built from kind and slot number.
 */
#include "AudioModulesFrame/params/AM_ModMatrix.h"

#include <string>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_IViewInterface.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"
#include "AudioModulesFrame/dsp/AM_math.h"

namespace {

// Indexed by the ModMatrixSlotKind number, so the order must match the enum: kind 3 gives "Qntze".
constexpr const char* kSlotKindNames[kNumModMatrixSlotKinds] = {"Dest", "Depth", "Curve", "Qntze",
                                                                "Rect", "Slew",  "SH"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the name contains "MM" directly followed by a digit.
bool hasMatrixName(const char* name) {
    // Testing two characters ahead keeps name[2] within the string, at worst on its terminator.
    // "MMM1" fails at the first M and matches at the second.
    for (; name[0] != '\0' && name[1] != '\0'; ++name)
        if (name[0] == 'M' && name[1] == 'M' && isDigit(name[2])) return true;
    return false;
}

// A parameter's current value read as a whole number (source numbers and parameter indices).
int32_t wholeValue(AM_IViewInterface& view, const ParamInfo& info) {
    return AM_math::wholeTowardZero(view.getParameterValue(info.ParamID, false));
}

// The slot counts from 0 but the names count from 1: kind 0 with slot 0 gives "Dest1".
std::string slotParameterName(int32_t kind, int32_t slot) {
    return kSlotKindNames[kind] + std::to_string(slot + 1);
}

} // namespace

ModMatrixSet::ModMatrixSet(AM_IViewInterface& view) : view(view) {
    for (int32_t index = 0; index < view.getNumModules(); ++index) {
        const ModuleInfo* module = view.getModuleInfo(index);
        if (module == nullptr) continue;
        const ModMatrixModule matrix = detectMatrixModule(view, module->shortName);
        if (matrix.isValid()) modules.push_back(matrix);
    }
}

ModMatrixModule ModMatrixSet::detectMatrixModule(AM_IViewInterface& view, const char* moduleName) {
    if (moduleName == nullptr || !hasMatrixName(moduleName)) return {};
    if (view.findParameter(moduleName, "Source") == nullptr ||
        view.findParameter(moduleName, "Via") == nullptr)
        return {};
    // Starts with no slots and counts up below; with "Dest1", "Dest2" and "Dest4" present the
    // count stops at 2, and without "Dest1" the module is rejected.
    ModMatrixModule matrix{&view, moduleName, 0};
    while (findSlotParameter({&view, moduleName, matrix.numSlots + 1},
                             static_cast<int32_t>(ModMatrixSlotKind::Dest), matrix.numSlots) != nullptr)
        ++matrix.numSlots;
    return matrix.numSlots > 0 ? matrix : ModMatrixModule{};
}

ParamInfo* ModMatrixSet::findSlotParameter(const ModMatrixModule& module, int32_t kind, int32_t slot) {
    // The slot is not compared with numSlots, because detection probes the slot just past those
    // counted so far.
    if (!module.isValid() || kind < 0 || kind >= kNumModMatrixSlotKinds || slot < 0) return nullptr;
    return module.view->findParameter(module.moduleName, slotParameterName(kind, slot).c_str());
}

std::vector<ModMatrixMatch> ModMatrixSet::getTargetsForSource(int32_t source) const {
    constexpr auto kDest = static_cast<int32_t>(ModMatrixSlotKind::Dest);
    std::vector<ModMatrixMatch> matches;
    for (const ModMatrixModule& module : modules) {
        const ParamInfo* sourceInfo = view.findParameter(module.moduleName, "Source");
        if (sourceInfo == nullptr || wholeValue(view, *sourceInfo) != source) continue;
        for (int32_t slot = 0; slot < module.numSlots; ++slot) {
            const ParamInfo* dest = findSlotParameter(module, kDest, slot);
            // A missing "Dest" parameter is read as 0, the same as a slot without a target, and
            // both are skipped.
            const int32_t targetIndex = dest != nullptr ? wholeValue(view, *dest) : 0;
            if (targetIndex <= 0) continue;
            ParamInfo* target = view.getParameterInfo(targetIndex, false);
            const ModuleInfo* owner = target != nullptr ? view.getModuleInfo(target->moduleIndex) : nullptr;
            // A match carries the short name of the target's module, so a target without a module
            // record is left out.
            if (owner == nullptr) continue;
            matches.push_back(
                {source, &view, module.moduleName, module.numSlots, slot, owner->shortName, target});
        }
    }
    return matches;
}

std::vector<ModMatrixMatch> ModMatrixSet::getSlotsForTarget(int32_t targetIndex) const {
    constexpr auto kDest = static_cast<int32_t>(ModMatrixSlotKind::Dest);
    std::vector<ModMatrixMatch> matches;
    // Target and owner are the same for every match, so they are resolved once; if either is
    // unknown the result is empty.
    ParamInfo* target = view.getParameterInfo(targetIndex, false);
    const ModuleInfo* owner = target != nullptr ? view.getModuleInfo(target->moduleIndex) : nullptr;
    if (owner == nullptr) return matches;
    for (const ModMatrixModule& module : modules) {
        const ParamInfo* sourceInfo = view.findParameter(module.moduleName, "Source");
        for (int32_t slot = 0; slot < module.numSlots; ++slot) {
            const ParamInfo* dest = findSlotParameter(module, kDest, slot);
            // The null tests must come first, as the value read here and the source read below
            // dereference these pointers.
            if (dest == nullptr || sourceInfo == nullptr || wholeValue(view, *dest) != targetIndex) continue;
            matches.push_back({wholeValue(view, *sourceInfo), &view, module.moduleName, module.numSlots, slot,
                               owner->shortName, target});
        }
    }
    return matches;
}

std::string ModMatrixSet::getSourceName(int32_t source) const {
    // The first entry with this value wins, and its text takes precedence over the built-in source
    // name.
    if (const AM_NamedValueList* list = view.findValueList("Modulation"))
        for (const AM_NamedValue& entry : list->entries)
            if (entry.value == source) return entry.text.text;
    int32_t count = 0;
    const AM_Name32* names = view.getModSourceNames(&count);
    // The source number indexes the name array directly, so it is checked against the count;
    // anything outside gives an empty text.
    return names != nullptr && source >= 0 && source < count ? names[source].text : "";
}

void ModMatrixSet::resetSlotParameter(const ModMatrixModule& module, int32_t kind, int32_t slot) {
    ParamInfo* info = findSlotParameter(module, kind, slot);
    if (info == nullptr) return;
    // The undo step is opened before the value is set, while the parameter still holds the value
    // to return to.
    view.beginParameterUndo("Change Parameter", info);
    const float value = info->defaultValue;
    view.view_setParameter(info->ParamID, &value);
}
