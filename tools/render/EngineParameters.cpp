/*
 * Turns module, parameter and value texts into a checked index and float, and lists what an engine
 * offers. resolveParameterByName narrows down in steps: findModule, findParameter, the read-only
 * test, valueOf for the text and checkValue for the range; each step relies on the one before it
 * having succeeded. Nothing here changes the engine's values; the caller applies the returned
 * change. Both lookups scan the engine's parameters by index and pass over indices without
 * information. The refusal messages use the same scan to name the valid choices.
 */
#include "render/EngineParameters.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_IParameterProvider.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "render/RenderFailure.h"
#include "render/RenderOptions.h"

namespace {

// Being noreturn, it lets valueOf end without a return statement and lets callers go on after a
// failed test without an else branch.
[[noreturn]] void refuse(const std::string& message) {
    throw RenderFailure(FailureKind::CommandLine, message);
}

// Decides both what resolveParameterByName accepts and what the refusal messages offer, so a
// message does not suggest a parameter that would then be refused.
bool settable(const ParamInfo& info) {
    const ParamKind kind = info.kind();
    return kind != ParamKind::Display && kind != ParamKind::Complex;
}

// These kinds take whole numbers only and may be set by entry name.
bool stepped(const ParamInfo& info) {
    return info.kind() == ParamKind::Integer || info.kind() == ParamKind::ParameterReference;
}

// The first name of a short-name field (the field may hold an alias list after it).
std::string firstName(const char* field) {
    // The conversion stops at the first null character, so anything stored behind it in the field
    // is left out.
    return std::string(field);
}

std::string moduleName(AM_IParameterProvider& engine, int32_t moduleIndex) {
    const ModuleInfo* module = engine.getModuleInfo(moduleIndex);
    // A module without information is shown by its number, such as "#3", so messages and listings
    // still have a name for it.
    return module != nullptr ? firstName(module->shortName) : fmt::format("#{}", moduleIndex);
}

std::string joined(const std::vector<std::string>& names) {
    return names.empty() ? std::string("none") : fmt::format("{}", fmt::join(names, ", "));
}

// The index of the first module whose names match, among the modules that own parameters; -1 when none.
int32_t findModule(AM_IParameterProvider& engine, const std::string& name) {
    // Goes through the parameters, not the modules, and returns the moduleIndex of the first owner
    // that matches. A module that owns no parameter is therefore not found, even if its name is
    // right.
    for (int32_t index = 0; index < engine.getNumParameters(false); ++index) {
        const ParamInfo* info = engine.getParameterInfo(index, false);
        const ModuleInfo* module = info != nullptr ? engine.getModuleInfo(info->moduleIndex) : nullptr;
        if (module != nullptr && module->matchesName(name.c_str())) return info->moduleIndex;
    }
    return -1;
}

std::vector<std::string> modulesWithSettings(AM_IParameterProvider& engine) {
    std::vector<std::string> names;
    for (int32_t index = 0; index < engine.getNumParameters(false); ++index) {
        const ParamInfo* info = engine.getParameterInfo(index, false);
        if (info == nullptr || !settable(*info)) continue;
        const std::string name = moduleName(engine, info->moduleIndex);
        // A module turns up once for each of its settable parameters; this keeps the first
        // occurrence and so the engine's order.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::vector<std::string> settingsOf(AM_IParameterProvider& engine, int32_t moduleIndex) {
    std::vector<std::string> names;
    for (int32_t index = 0; index < engine.getNumParameters(false); ++index) {
        const ParamInfo* info = engine.getParameterInfo(index, false);
        if (info != nullptr && info->moduleIndex == moduleIndex && settable(*info))
            names.push_back(firstName(info->shortName));
    }
    return names;
}

// The internal index of the module's parameter whose names match; -1 when none.
int32_t findParameter(AM_IParameterProvider& engine, int32_t moduleIndex, const std::string& name) {
    // Read-only parameters match here too, so that the caller can refuse them as read-only instead
    // of as unknown.
    for (int32_t index = 0; index < engine.getNumParameters(false); ++index) {
        const ParamInfo* info = engine.getParameterInfo(index, false);
        if (info != nullptr && info->moduleIndex == moduleIndex && info->matchesName(name.c_str()))
            return index;
    }
    return -1;
}

// The value a stepped parameter's entry name stands for; none when no entry has the name.
std::optional<double> entryValue(const ParamInfo& info, const std::vector<std::string>& entries,
                                 const std::string& name) {
    // The comparison is exact, including upper and lower case.
    const auto found = std::find(entries.begin(), entries.end(), name);
    if (found == entries.end()) return std::nullopt;
    // Entries count up from the minimum: with a minimum of 1, the third entry has position 2 and
    // gives the value 3.
    return info.minValue + static_cast<double>(found - entries.begin());
}

// The number a value text stands for: a number first (so an index keeps working whatever the entries are
// called), else a stepped parameter's entry name.
double valueOf(const ParamInfo& info, const std::vector<std::string>& entries, const std::string& address,
               const std::string& text) {
    // Text such as "1/4" is not a number as a whole and goes on to the entry names, while an entry
    // called "8" is read as the value 8, not looked up by name.
    if (const auto number = parseNumber(text)) return *number;
    if (const auto entry = stepped(info) ? entryValue(info, entries, text) : std::nullopt) return *entry;
    if (stepped(info) && !entries.empty())
        refuse(fmt::format("{} has no entry \"{}\"; its entries: {}", address, text, joined(entries)));
    refuse(fmt::format("{} takes a number, not \"{}\"", address, text));
}

void checkValue(const ParamInfo& info, const std::string& address, double value) {
    // The range is tested on the float that the change will carry. The text 0.1 as a double lies
    // just below a float bound of 0.1 and would fail as a minimum; after the cast both are equal.
    const auto single = static_cast<float>(value);
    const bool inRange = single >= info.minValue && single <= info.maxValue;
    // Wholeness is tested on the double, because the cast could hide a fraction: 2.00000001
    // becomes exactly 2 as a float but is refused here.
    if (stepped(info) && (value != std::floor(value) || !inRange))
        refuse(fmt::format("{} takes a whole number from {} to {}, not {}", address, info.minValue,
                           info.maxValue, value));
    if (!inRange)
        refuse(fmt::format("{} takes a value from {} to {}, not {}", address, info.minValue, info.maxValue,
                           value));
}

} // namespace

ParameterChange resolveParameterByName(AM_IParameterProvider& engine, const EntryNames& entryNames,
                                       const std::string& module, const std::string& parameter,
                                       const std::string& text) {
    // Comes first so that an engine without parameters is reported as unavailable; the module
    // search below would otherwise blame the name on the command line.
    if (engine.getNumParameters(false) == 0)
        throw RenderFailure(FailureKind::Unavailable, "the engine has no parameters");
    const int32_t moduleIndex = findModule(engine, module);
    if (moduleIndex < 0)
        refuse(
            fmt::format("unknown module \"{}\"; modules: {}", module, joined(modulesWithSettings(engine))));
    // Messages use the module's own short name from here on, even when the caller gave an alias.
    const std::string owner = moduleName(engine, moduleIndex);
    const int32_t index = findParameter(engine, moduleIndex, parameter);
    if (index < 0)
        refuse(fmt::format("module {} has no parameter \"{}\"; its parameters: {}", owner, parameter,
                           joined(settingsOf(engine, moduleIndex))));
    // Needs no null test, since findParameter returns only an index whose information it has just
    // read.
    const ParamInfo* info = engine.getParameterInfo(index, false);
    const std::string address = owner + ":" + firstName(info->shortName);
    if (!settable(*info)) refuse(fmt::format("{} is read-only (a display or data parameter)", address));
    // For other kinds entryNames is not called, and the empty list makes valueOf accept numbers
    // only.
    const std::vector<std::string> entries = stepped(*info) ? entryNames(index) : std::vector<std::string>{};
    const double value = valueOf(*info, entries, address, text);
    checkValue(*info, address, value);
    return {index, static_cast<float>(value)};
}

std::vector<ParameterListing> listEngineParameters(AM_IParameterProvider& engine,
                                                   const EntryNames& entryNames) {
    std::vector<ParameterListing> listing;
    for (int32_t index = 0; index < engine.getNumParameters(false); ++index) {
        const ParamInfo* info = engine.getParameterInfo(index, false);
        // Skipped indices leave no gap in the listing, so a position in it need not equal the
        // parameter's index.
        if (info == nullptr) continue;
        ParameterListing entry;
        entry.module = moduleName(engine, info->moduleIndex);
        entry.shortName = firstName(info->shortName);
        entry.longName = info->longName;
        entry.kind = info->kind();
        entry.minimum = info->minValue;
        entry.maximum = info->maxValue;
        entry.defaultValue = info->defaultValue;
        // Display parameters cannot be set but do have a value to read; a Complex one is listed
        // with 0 and its value is not asked for.
        entry.value = settable(*info) || entry.kind == ParamKind::Display
                          ? engine.getParameterValue(index, false)
                          : 0.0f;
        if (stepped(*info)) entry.entries = entryNames(index);
        listing.push_back(entry);
    }
    return listing;
}
