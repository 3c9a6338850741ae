/*
 * Turns the object paths of scripts into accessor objects that read and write engine parameters
 * and modules. createObjectAccessor splits the path, looks its names up in the engine's tables
 * once, picks an accessor class and registers it through addKeyword. The accessor keeps table
 * positions and combines them with indexValues at each read or write: slot 0 selects the module,
 * slot 1 the parameter. What resolves to nothing reads as 0, and a write to it is dropped.
 * Parameter writes also have to pass the accessor's writable rule and, for reference parameters, a
 * check of the parameter they select.
 */
#include "AudioModulesFrame/engine/AM_ParamKeyWords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

namespace {

// Sizes the position and record arrays as well as bounding the loop that fills them, so a family
// can't run past either array.
constexpr int kMaxFamily = 8;
constexpr int kMaxNumberedParameters = 256;
constexpr float kScriptSetRate = 44100.0f;
// A source selector without a flagged default (the first voice modulator or source so flagged).
constexpr uint32_t kPlainSelectorFlags =
    kParamFlagModSource | kParamFlagVoiceModDefault | kParamFlagDefaultSource;
constexpr uint32_t kNotSavedFlags = kParamFlagNotInPreset | kParamFlagNotInState;

bool isIntKind(int kind) {
    return kind == 1 || kind == 2 || kind == 5 || kind == 6;
}

// The modules a path names: one module, any module by position (0-based) or a numbered family (1-based;
// 0 and 1 both mean the first).
struct ModuleChoice {
    enum class Mode { One, Any, Family } mode = Mode::One;
    std::array<int32_t, kMaxFamily> positions{};
    // Stays 1 for a single module, which makes ParamProperty ignore index slot 0.
    int32_t count = 1;

    // The chosen module's position in the engine's module table, or -1.
    int32_t resolve(AM_AudioMan& engine, int32_t index) const {
        switch (mode) {
        case Mode::One:
            return positions[0];
        case Mode::Any:
            return index >= 0 && index < engine.getNumModules() ? index : -1;
        case Mode::Family:
            break;
        }
        // Indices up to 1 give the first member, 3 gives positions[2]; an index beyond the family
        // gives -1 rather than the last member.
        const int32_t k = std::max<int32_t>(index, 1) - 1;
        return k < count ? positions[static_cast<std::size_t>(k)] : -1;
    }
};

// The internal indices of a module's parameters, in table order.
std::vector<int32_t> moduleParameters(AM_AudioMan& engine, int32_t position) {
    // Parameters are matched by the module's moduleIndex, which is a separate value from its
    // position in the table. An unknown position gives an empty list, which callers treat as a
    // module without parameters.
    std::vector<int32_t> found;
    const ModuleInfo* module = engine.getModuleInfo(position);
    if (module == nullptr) return found;
    for (int32_t i = 0; i < engine.getNumInternalParameters(); ++i) {
        const ParamInfo* info = engine.getParameterInfo(i, false);
        if (info != nullptr && info->moduleIndex == module->moduleIndex) found.push_back(i);
    }
    return found;
}

// Searches only the given module, so the same parameter name may occur in several modules. The
// result is an index into the whole parameter table, not a position within the module.
int32_t findParameter(AM_AudioMan& engine, int32_t position, const std::string& name) {
    for (const int32_t i : moduleParameters(engine, position))
        if (engine.getParameterInfo(i, false)->matchesName(name.c_str())) return i;
    return -1;
}

int32_t findModule(AM_AudioMan& engine, const std::string& name) {
    for (int32_t i = 0; i < engine.getNumModules(); ++i) {
        const ModuleInfo* module = engine.getModuleInfo(i);
        if (module != nullptr && module->matchesName(name.c_str())) return i;
    }
    return -1;
}

// What every parameter accessor shares: the reads and the guarded write of one resolved parameter.
class ParameterAccess : public AMM_ObjectProperty {
public:
    ParameterAccess(AM_AudioMan& engine, int kind) : engine(engine), kind(kind) {}

    // Kinds 1, 2, 5 and 6 are answered from the parameter's record; the value, minimum and maximum
    // (0, 3 and 4) are floats and go through truncated.
    std::int32_t getInt() override {
        const ParamInfo* info = resolved();
        if (info == nullptr) return 0;
        switch (kind) {
        case 1:
            return info->type;
        case 2:
            return info->ParamID;
        case 5:
            return info->moduleIndex;
        case 6:
            // The mask comparison demands the modulation source flag alone: a selector that also
            // carries the voice modulator or default source flag reports 0.
            return info->type == 0 && (info->flags & kPlainSelectorFlags) == kParamFlagModSource ? 1 : 0;
        default:
            return truncated(value(*info));
        }
    }
    float getFloat() override {
        const ParamInfo* info = resolved();
        if (info == nullptr) return 0.0f;
        return isIntKind(kind) ? static_cast<float>(getInt()) : value(*info);
    }
    void setInt(std::int32_t v) override { setFloat(static_cast<float>(v)); }
    void setFloat(float v) override {
        const ParamInfo* info = resolved();
        // Only the plain value (kind 0) can be set; a write to a property such as "min" is
        // silently ignored, as is one whose index resolves to nothing.
        if (kind != 0 || info == nullptr || !writable(*info)) return;
        if (info->kind() == ParamKind::ParameterReference && !referencesSwitch(*info, v)) return;
        AM_STD::debugPrintf("setting Parameter %d (%s) to %.2f\n", info->ParamID, info->longName, v);
        engine.getParameterManager()->setParameterFromScript(info->ParamID, v, kScriptSetRate);
    }

protected:
    // Gives the index into the engine's parameter table for the current indexValues, or -1. It is
    // called again on each access, because a script may change the index between two uses of the
    // same accessor.
    virtual int32_t resolve() = 0;
    virtual bool writable(const ParamInfo& info) const = 0;

    AM_AudioMan& engine;

private:
    const ParamInfo* resolved() {
        // The range is checked here for all subclasses, so a resolve may pass on a script's raw
        // index, as the global accessor does.
        const int32_t index = resolve();
        if (index < 0 || index >= engine.getNumInternalParameters()) return nullptr;
        return engine.getParameterInfo(index, false);
    }
    float value(const ParamInfo& info) {
        if (kind == 3) return info.minValue;
        if (kind == 4) return info.maxValue;
        // The parameter manager is addressed by ParamID, not by the table index that resolve
        // returns.
        return engine.getParameterManager()->getParam(info.ParamID, false);
    }
    static std::int32_t truncated(float x) {
        // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
        // The limit is the largest float below 2^31; converting a float beyond the int32 range
        // would be undefined. Within it the fraction is cut towards zero: -2.7 gives -2.
        if (!(std::fabs(x) < 2147483520.0f)) return 0;
        return static_cast<std::int32_t>(x);
    }
    // A reference parameter is written only when the parameter the value selects is continuous and
    // assignable.
    bool referencesSwitch(const ParamInfo& info, float v) {
        const float clamped = std::clamp(v, info.minValue, info.maxValue);
        // clamp passes NaN through, so it has to be caught before the integer conversion below.
        if (std::isnan(clamped)) return false;
        const auto target = static_cast<int32_t>(clamped);
        if (target < 0 || target >= engine.getNumInternalParameters()) return false;
        const ParamInfo* selected = engine.getParameterInfo(target, false);
        return selected != nullptr && selected->kind() == ParamKind::Continuous &&
               (selected->flags & kParamFlagAssignable) != 0;
    }

    int kind;
};

// One named parameter, possibly repeated over a module family and a numbered parameter family; or, with
// the global flag, any parameter of the whole table.
class ParamProperty : public ParameterAccess {
public:
    // `first` only decides whether scripts see an integer or a float. For a family, its first
    // member therefore sets the type for all the others.
    ParamProperty(AM_AudioMan& engine, int kind, const ParamInfo& first) : ParameterAccess(engine, kind) {
        const bool intValue =
            isIntKind(kind) || (kind == 0 && (first.kind() == ParamKind::Integer ||
                                              first.kind() == ParamKind::ParameterReference));
        valueType = intValue ? ValueType::Int : ValueType::Float;
    }

    bool global = false;
    int32_t moduleCount = 1;
    int32_t parameterCount = 1;
    int32_t parameterStride = 1;
    // The table index of the first parameter in each family module; -1 where that module lacks it.
    std::array<int32_t, kMaxFamily> records{};

protected:
    int32_t resolve() override {
        // The raw 0-based index is returned unchecked; resolved rejects it when it lies outside
        // the table.
        if (global) return indexValues[1];
        int32_t module = 0;
        if (moduleCount >= 2) {
            module = std::max<int32_t>(indexValues[0], 1) - 1;
            AM_STD::debugPrintf("ModuleIndex %d!\n", module);
            if (module >= moduleCount) return -1;
        }
        int32_t parameter = 0;
        if (parameterCount >= 2) {
            parameter = std::max<int32_t>(indexValues[1], 1) - 1;
            AM_STD::debugPrintf("ParamIndex %d!\n", parameter);
            if (parameter >= parameterCount) return -1;
        }
        const int32_t record = records[static_cast<std::size_t>(module)];
        // With the first record at 40 and a stride of 3, parameter index 3 becomes offset 2 and
        // gives 40 + 2 * 3 = 46.
        return record < 0 ? -1 : record + parameter * parameterStride;
    }
    bool writable(const ParamInfo& info) const override {
        // Stricter than the rule in AnyParamProperty: instance settings and parameters skipped on
        // refresh are refused here too, while access by position within a module lets them be
        // written.
        return info.kind() != ParamKind::Display && info.kind() != ParamKind::Complex &&
               (info.flags & (kNotSavedFlags | kParamFlagInstanceSetting | kParamFlagSkipOnRefresh)) == 0;
    }
};

// Any parameter of a module, chosen by its position in the module (0-based, index slot 1).
class AnyParamProperty : public ParameterAccess {
public:
    AnyParamProperty(AM_AudioMan& engine, int kind, const ModuleChoice& modules)
        : ParameterAccess(engine, kind), modules(modules) {
        // The parameter is unknown until an index is set, so its own kind can't be considered and
        // plain values are offered as floats.
        valueType = isIntKind(kind) ? ValueType::Int : ValueType::Float;
    }

protected:
    int32_t resolve() override {
        const int32_t position = modules.resolve(engine, indexValues[0]);
        if (position < 0) return -1;
        // The list is rebuilt on each access by walking the whole parameter table, so the cost
        // grows with the table and not with the module.
        const std::vector<int32_t> parameters = moduleParameters(engine, position);
        const int32_t k = indexValues[1];
        if (k < 0 || k >= static_cast<int32_t>(parameters.size())) return -1;
        const int32_t index = parameters[static_cast<std::size_t>(k)];
        // Both records exist at this point: an unknown module would have given an empty list, and
        // the range check above would have returned.
        AM_STD::debugPrintf(
            "Module '%s' has %d Params, %d is '%s'\n", engine.getModuleInfo(position)->shortName,
            static_cast<int32_t>(parameters.size()), k, engine.getParameterInfo(index, false)->longName);
        return index;
    }
    bool writable(const ParamInfo& info) const override {
        return info.kind() != ParamKind::Display && info.kind() != ParamKind::Complex &&
               (info.flags & kNotSavedFlags) == 0;
    }

private:
    ModuleChoice modules;
};

// A property of a module: 0 "active", 1 "id", 2 "numParameters". Read-only.
class AnyModuleProperty : public AMM_ObjectProperty {
public:
    AnyModuleProperty(AM_AudioMan& engine, int kind, const ModuleChoice& modules)
        : engine(engine), kind(kind), modules(modules) {
        valueType = ValueType::Int;
    }
    std::int32_t getInt() override {
        const int32_t position = modules.resolve(engine, indexValues[0]);
        const ModuleInfo* module = position >= 0 ? engine.getModuleInfo(position) : nullptr;
        // Covers an index outside the table or family as well as a position without a record;
        // scripts read 0 for "active", "id" and "numParameters" alike.
        if (module == nullptr) {
            AM_STD::debugPrintf("NO MODULE FOUND! %d\n", static_cast<int32_t>(indexValues[0]));
            return 0;
        }
        if (kind == 1) return module->moduleIndex;
        if (kind == 2) return static_cast<int32_t>(moduleParameters(engine, position).size());
        AM_AudioObject* object = engine.getModule(position);
        return object != nullptr && object->isActiveFor(-1) ? 1 : 0;
    }
    float getFloat() override { return static_cast<float>(getInt()); }
    void setInt(std::int32_t) override {}
    void setFloat(float) override {}

private:
    AM_AudioMan& engine;
    int kind;
    ModuleChoice modules;
};

// "Global.numModules" (kind 0) and "Global.numParameters" (kind 1). Read-only.
class GlobalProperty : public AMM_ObjectProperty {
public:
    GlobalProperty(AM_AudioMan& engine, int kind) : engine(engine), kind(kind) { valueType = ValueType::Int; }
    std::int32_t getInt() override {
        return kind == 0 ? engine.getNumModules() : engine.getNumInternalParameters();
    }
    float getFloat() override { return static_cast<float>(getInt()); }
    void setInt(std::int32_t) override {}
    void setFloat(float) override {}

private:
    AM_AudioMan& engine;
    int kind;
};

std::string withoutMark(const char* component) {
    std::string name = component;
    // Turns "Osc@" into "Osc", to which the family searches append 1, 2 and so on.
    if (!name.empty() && name.back() == '@') name.pop_back();
    return name;
}

bool isIndexed(const char* component) {
    const std::size_t length = std::strlen(component);
    return length > 0 && component[length - 1] == '@';
}

} // namespace

ParamKeyWords::ParamKeyWords(AM_AudioMan& engine) : engine(engine) {}

int ParamKeyWords::splitObjectPath(const char* path, Components& components) {
    // Clearing everything first keeps each component terminated, since at most 31 of its 32
    // characters are written below. Longer text is cut without notice.
    components = {};
    int n = 0;
    std::size_t length = 0;
    int dots = 0;
    for (const char* c = path; *c != 0; ++c) {
        // Only the first seven dots separate; later ones are stored as text in the eighth
        // component and counted for the message. "Osc@.Mix.min" gives 3 components, and an empty
        // path gives 1.
        if (*c == '.' && n < kMaxComponents - 1) {
            ++n;
            length = 0;
            continue;
        }
        if (*c == '.') ++dots;
        if (length < kComponentSize - 1) components[static_cast<std::size_t>(n)][length++] = *c;
    }
    if (dots > 0) AM_STD::debugPrint("Eeeek, more than 7 dots in an Object. That doesn't work here/n");
    return n + 1;
}

int ParamKeyWords::propertyKind(const char* text) {
    // The order defines the kind numbers that the accessors switch on. They start at 1 because 0
    // stands for the parameter's value.
    constexpr const char* kNames[] = {"type", "id", "min", "max", "moduleID", "modSource"};
    for (int k = 0; k < 6; ++k)
        if (std::strcmp(text, kNames[k]) == 0) return k + 1;
    return -1;
}

AMM_ObjectProperty* ParamKeyWords::createObjectAccessor(const char* path) {
    Components c;
    const int n = splitObjectPath(path, c);
    if (n < 2) return nullptr;
    const char* first = c[0].data();
    const char* second = c[1].data();
    std::unique_ptr<AMM_ObjectProperty> made;

    // "Global" is handled completely here and never falls through to the module search, so a
    // module of that name can't be reached by it.
    if (!isIndexed(first) && std::strcmp(first, "Global") == 0) {
        if (n == 2 && std::strcmp(second, "numModules") == 0)
            made = std::make_unique<GlobalProperty>(engine, 0);
        if (n == 2 && std::strcmp(second, "numParameters") == 0)
            made = std::make_unique<GlobalProperty>(engine, 1);
        // The table must not be empty, because its first record is dereferenced to construct the
        // accessor.
        if (std::strcmp(second, "Parameter@") == 0 && n <= 3 && engine.getNumInternalParameters() > 0) {
            const int kind = n == 3 ? propertyKind(c[2].data()) : 0;
            if (kind < 0) return nullptr;
            auto any = std::make_unique<ParamProperty>(engine, kind, *engine.getParameterInfo(0, false));
            any->global = true;
            // Replaces the type derived from parameter 0, which says nothing about the others that
            // the index may select.
            any->valueType =
                isIntKind(kind) ? AMM_ObjectProperty::ValueType::Int : AMM_ObjectProperty::ValueType::Float;
            made = std::move(any);
        }
        return made ? static_cast<AMM_ObjectProperty*>(addKeyword(std::move(made))) : nullptr;
    }

    ModuleChoice modules;
    if (!isIndexed(first)) {
        modules.positions[0] = findModule(engine, first);
        if (modules.positions[0] < 0) return nullptr;
    } else {
        AM_STD::debugPrintf("found Object Array: %s\n", first);
        if (std::strcmp(first, "Module@") == 0) {
            modules.mode = ModuleChoice::Mode::Any;
        } else {
            modules.mode = ModuleChoice::Mode::Family;
            modules.count = 0;
            for (int k = 1; k <= kMaxFamily; ++k) {
                const int32_t position = findModule(engine, fmt::format("{}{}", withoutMark(first), k));
                // The first gap ends the family: with Osc1, Osc2 and Osc4 present, it has two
                // members. The modules needn't be neighbours in the table, since each position is
                // stored.
                if (position < 0) break;
                modules.positions[static_cast<std::size_t>(modules.count++)] = position;
            }
            if (modules.count == 0) return nullptr;
        }
    }

    if (n == 2) {
        // The order matches the kinds of AnyModuleProperty. These names are tried before
        // parameters, so a parameter called "id" is hidden in a two-part path.
        constexpr const char* kModuleProperties[] = {"active", "id", "numParameters"};
        for (int k = 0; k < 3; ++k)
            if (std::strcmp(second, kModuleProperties[k]) == 0)
                return static_cast<AMM_ObjectProperty*>(
                    addKeyword(std::make_unique<AnyModuleProperty>(engine, k, modules)));
    }
    if (n == 4) {
        AM_STD::debugPrint("woah, numStrings == 4\n");
        AM_STD::debugPrint("Cannot directly access parameters of Module[] or Parameter[]/n");
        return nullptr;
    }
    AM_STD::debugPrintf("woah, numStrings = %d\n", n);
    const int kind = n == 3 ? propertyKind(c[2].data()) : 0;
    if (kind < 0) {
        // A third component that is no property would name a sub-parameter; no module here has them.
        AM_STD::debugPrintf("%s must be subparametized\n", path);
        return nullptr;
    }
    // Has to come before the rejection of Module@ below, since a parameter chosen by position
    // needs no name lookup and works with any module.
    if (std::strcmp(second, "Parameter@") == 0)
        return static_cast<AMM_ObjectProperty*>(
            addKeyword(std::make_unique<AnyParamProperty>(engine, kind, modules)));
    // A named parameter is looked up now, while the module of Module@ is known only once a script
    // sets the index.
    if (modules.mode == ModuleChoice::Mode::Any) {
        AM_STD::debugPrint("Cannot directly access parameters of Module[]/n");
        return nullptr;
    }

    // A named parameter, or a numbered family of them, in the first module; then the same in the others.
    const std::string name = withoutMark(second);
    int32_t firstRecord = -1;
    int32_t count = 1;
    int32_t stride = 1;
    if (isIndexed(second)) {
        AM_STD::debugPrintf("found Object Param Array: %s\n", second);
        count = 0;
        for (int k = 1; k <= kMaxNumberedParameters; ++k) {
            const int32_t found = findParameter(engine, modules.positions[0], fmt::format("{}{}", name, k));
            if (found < 0) break;
            if (k == 1) firstRecord = found;
            // The spacing is measured once, between the first two members in the first module, and
            // used for all the rest. Param1 at 40 and Param2 at 43 give 3, so the parameter table
            // must keep that spacing throughout the family and in its sibling modules.
            if (k == 2) stride = found - firstRecord;
            ++count;
        }
    } else {
        firstRecord = findParameter(engine, modules.positions[0], name);
    }
    // Fails when the name or its first numbered member is missing, or when the second member
    // doesn't come after the first in the table.
    if (firstRecord < 0 || stride <= 0) return nullptr;
    const std::string firstName = isIndexed(second) ? name + "1" : name;
    auto property =
        std::make_unique<ParamProperty>(engine, kind, *engine.getParameterInfo(firstRecord, false));
    property->moduleCount = modules.count;
    property->parameterCount = count;
    property->parameterStride = stride;
    // Slots beyond the family stay at -1. A sibling module without the parameter also gets -1, so
    // only that member reads as 0 and the accessor still serves the others.
    property->records.fill(-1);
    property->records[0] = firstRecord;
    for (int32_t m = 1; m < modules.count; ++m)
        property->records[static_cast<std::size_t>(m)] =
            findParameter(engine, modules.positions[static_cast<std::size_t>(m)], firstName);
    AM_STD::debugPrintf("found %d x %s, striding %d [%d x %d], in %d * %s\n", count, name.c_str(), stride,
                        count, stride, modules.count, first);
    return static_cast<AMM_ObjectProperty*>(addKeyword(std::move(property)));
}
