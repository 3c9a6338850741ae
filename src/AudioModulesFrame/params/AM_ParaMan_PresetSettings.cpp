// The preset text reader's setting lines: the "#" lines that map the file's modulation sources, choose
// defaults, lock parameters and enter a module, the "!" debugging switches, and the parameter lines, each
// applied to the parameter of the current module it names.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaMan_PresetReaderInternal.h"

using paraman::kModeModule;

namespace {

constexpr int32_t kModeState = 1;
constexpr int32_t kMaxFileSources = 4096; // far above any instance; caps what "#nm"/"#nv" allocate
constexpr int32_t kFirstOutdatedRevision = 12193;

std::string withoutBlanks(const std::string& name) {
    std::string out;
    for (const char c : name)
        if (c != ' ') out += c;
    return out;
}

// Old and new names of modulation sources, each pair read in both directions.
constexpr const char* kSourceRenames[][2] = {
    {"ArpModulator", "ArpMod"},  {"Pressure", "ATouch"}, {"KeyFollow", "KeyFol"},
    {"Voice", "StackVoice"},     {"ADSR1", "Env1"},      {"ADSR2", "Env2"},
    {"ADSR3", "Env3"},           {"ADSR4", "Env4"},      {"BreathCtrl", "Control A"},
    {"Expression", "Control B"}, {"Breath", "CtrlA"},    {"Xpress", "CtrlB"},
};

std::string swappedSourceName(const std::string& name) {
    for (const auto& pair : kSourceRenames) {
        if (name == pair[0]) return pair[1];
        if (name == pair[1]) return pair[0];
    }
    return name;
}

// Sources that no longer exist and what takes their place.
std::string retiredSourceName(const std::string& name) {
    if (name == "KeyFollow2") return "KeyFollow";
    if (name == "StackVoice" || name == "VoiceStack" || name == "Voice") return "Constant";
    return name;
}

// The whole of `value` as a number, exponent included ("7.5E1" is 75), read the same in every locale. A
// leading '+' is allowed; an infinity stays one (the setter clamps it at its own end of the range); a
// magnitude beyond the float range becomes an infinity, one below it 0 (never a denormal). False for
// anything else, and for a number followed by more text: no part of a value is taken for the whole.
bool readNumber(const std::string& value, float& number) {
    const char* first = value.data();
    const char* last = first + value.size();
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-' && first[1] != '+') ++first;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (end != last || end == first) return false;
    if (error == std::errc::result_out_of_range) {
        const std::size_t exponent = value.find_first_of("eE");
        const bool tiny =
            exponent != std::string::npos && exponent + 1 < value.size() && value[exponent + 1] == '-';
        const bool negative = value[0] == '-';
        parsed = tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    } else if (error != std::errc()) {
        return false;
    }
    if (std::isnan(parsed)) return false;
    if (std::fabs(parsed) < std::numeric_limits<float>::min()) parsed = 0.0;
    number = static_cast<float>(parsed);
    return true;
}

// An integer value read as readNumber reads it, rounded to the nearest whole number and kept inside a
// range where every later sum stays exact.
bool readWholeNumber(const std::string& value, int32_t& number) {
    constexpr float kLimit = 1.0e9f;
    float read = 0.0f;
    if (!readNumber(value, read)) return false;
    number = static_cast<int32_t>(std::lround(std::clamp(read, -kLimit, kLimit)));
    return true;
}

// Splits "module:parameter" where the ':' stands among the first 8 characters.
bool splitReference(const std::string& value, std::string& module, std::string& parameter) {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || colon >= 8) return false;
    module = value.substr(0, colon);
    parameter = value.substr(colon + 1);
    return true;
}

} // namespace

void AM_ParaMan::SettingReader::handleLine(const Line& line) {
    if (!line.hasEquals || line.value.empty()) return;
    const std::string& name = line.name;
    const std::string& value = line.value;
    if (name == "#AM") {
        AM_STD::debugPrintf("Preset from '%s'", value.c_str());
        checkProduct(value);
    } else if (name == "#nm") {
        fileSources = readCount(value);
        sourceMap.assign(static_cast<std::size_t>(fileSources), 0);
        mappedSources = 0;
        hasSourceMap = true;
    } else if (name == "#nv") {
        fileVoiceModulators = readCount(value);
        voiceModulatorMap.assign(static_cast<std::size_t>(fileVoiceModulators), 0);
        mappedVoiceModulators = 0;
    } else if (name == "#ms") {
        mapSource(value);
    } else if (name == "#mv") {
        mapVoiceModulator(value);
    } else if (name == "#defaults") {
        readDefaults(value);
    } else if (name == "#Vers") {
        uint32_t version = 0;
        if (SScanf(value.c_str(), "%X", &version) == 1 && version != 0)
            patchVersion = static_cast<int32_t>(version);
    } else if (name == "#patchname") {
        if (value == "no") m.patchNamed = 0;
        if (value == "yes") m.patchNamed = 1;
    } else if (name == "#Endian") {
        // The byte order of the binary section is told by each chunk's magic.
    } else if (name == "#lock") {
        readLock(value);
    } else if (name == "#cm") {
        enterModule(value);
    } else if (name[0] == '!') {
        if (m.debugSwitches) readDebugSwitch(name, value);
    } else if (name[0] != '#' && m.currentModule >= 0) {
        readParameter(name, value);
    }
}

// The "!" lines of the engine's own default preset: debugging options.
void AM_ParaMan::SettingReader::readDebugSwitch(const std::string& name, const std::string& value) {
    static constexpr struct {
        const char* name;
        int32_t option;
    } kYesSwitches[] = {
        {"!EDITOR", kOptionEditor},
        {"!DEBUG_SOME_MIDI_NOTE_CASES", kOptionDebugMidiNotes},
        {"!PRINT_PUBLIC_PARAMS", kOptionParameterDump},
        {"!PRINT_BINARY_STATE", kOptionPrintBinaryState},
    };
    static constexpr const char* kSmoothingModes[] = {"OFF", "LIGHT", "SMOOTH"};
    for (const auto& entry : kYesSwitches)
        if (name == entry.name && value == "YES") m.paraEngine.setOption(entry.option, 1);
    if (name != "!SMOOTH_MIDI_CTRLS") return;
    for (int32_t mode = 0; mode < 3; ++mode)
        if (value == kSmoothingModes[mode]) m.paraEngine.setOption(kOptionSmoothing, mode);
}

void AM_ParaMan::SettingReader::checkProduct(const std::string& name) {
    if (m.selectedModule != 0) return;
    const ProcessDescription* description = m.paraEngine.getProcessDescription();
    if (description == nullptr || name == description->productName) return;
    // This product registers no adapter for other products' presets: their lines are read as they
    // stand and whatever matches is applied.
    AM_STD::debugPrintf("seeking for a PresetAdapter for '%s'", name.c_str());
}

int32_t AM_ParaMan::SettingReader::readCount(const std::string& value) {
    int32_t count = 0;
    SScanf(value.c_str(), "%d", &count);
    if (count < 0) return 0;
    if (count > kMaxFileSources) {
        AM_STD::debugPrintf("ALERT! count %d in preset capped to %d", count, kMaxFileSources);
        return kMaxFileSources;
    }
    return count;
}

int32_t AM_ParaMan::SettingReader::ownSource(const std::string& name, bool orWithoutBlanks) const {
    for (int32_t n = 0; n < m.numSources; ++n) {
        const std::string own(m.sourceNames[n].name,
                              strnlen(m.sourceNames[n].name, sizeof m.sourceNames[n].name));
        if (own == name || (orWithoutBlanks && withoutBlanks(own) == name)) return n;
    }
    return -1;
}

void AM_ParaMan::SettingReader::mapSource(const std::string& fileName) {
    if (mappedSources >= fileSources) return;
    int32_t found = ownSource(fileName, false);
    if (found < 0) {
        const std::string swapped = swappedSourceName(withoutBlanks(fileName));
        found = ownSource(swapped, true);
        if (found < 0) found = ownSource(retiredSourceName(swapped), false);
    }
    if (found < 0) {
        AM_STD::debugPrintf("Can't find '%s'", fileName.c_str());
        found = 0;
    }
    sourceMap[static_cast<std::size_t>(mappedSources++)] = found;
}

void AM_ParaMan::SettingReader::mapVoiceModulator(const std::string& fileName) {
    if (mappedVoiceModulators >= fileVoiceModulators) return;
    std::string swapped = fileName;
    for (int32_t k = 1; k <= 4; ++k)
        if (fileName == "ADSR" + std::to_string(k)) swapped = "Env" + std::to_string(k);
    int32_t found = 0;
    for (int32_t k = 0; k < m.numVoiceModulators && found == 0; ++k) {
        const std::string own = m.voiceModulatorNames[k].text;
        if (own == fileName || withoutBlanks(own) == fileName || own == swapped) found = k;
    }
    voiceModulatorMap[static_cast<std::size_t>(mappedVoiceModulators++)] = found;
}

void AM_ParaMan::SettingReader::readDefaults(const std::string& value) {
    if (value == "yes") {
        if (defaults != Defaults::Reset) markAll(true);
        defaults = Defaults::Reset;
    } else if (value == "no") {
        if (defaults == Defaults::Reset) markAll(false);
        defaults = Defaults::Keep;
    }
}

// A parameter a script block of this read already set counts as named: it is never marked again.
void AM_ParaMan::SettingReader::markAll(bool marked) {
    for (int32_t i = 0; i < m.numParams; ++i) {
        if (marked && (setByScript.empty() || !setByScript[static_cast<std::size_t>(i)]))
            m.table[i].flags |= kParamFlagPendingMark;
        else
            m.table[i].flags &= ~kParamFlagPendingMark;
    }
}

// An unknown lock is logged and skipped: ending the read there would reset the rest of the session.
void AM_ParaMan::SettingReader::readLock(const std::string& value) {
    if (mode != kModeState) return;
    std::string module;
    std::string parameter;
    const int32_t index = splitReference(value, module, parameter) ? findParameter(module, parameter) : -1;
    if (index < 0) {
        AM_STD::debugPrintf("#lock, no Param found : '%s:%s'\n", module.c_str(), parameter.c_str());
        return;
    }
    m.table[index].flags |= kParamFlagLocked;
}

// Internal index of parameter `parameter` of the module named `module`, or -1.
int32_t AM_ParaMan::SettingReader::findParameter(const std::string& module,
                                                 const std::string& parameter) const {
    const ModuleInfo* info = m.paraEngine.findModuleInfo(module.c_str());
    if (info == nullptr) return -1;
    for (int32_t i = 0; i < m.numParams; ++i)
        if (m.table[i].moduleIndex == info->moduleIndex && m.table[i].matchesName(parameter.c_str()))
            return i;
    return -1;
}

void AM_ParaMan::SettingReader::enterModule(const std::string& value) {
    m.currentModule = -1;
    lastFound = -1;
    if (m.selectedModule != 0) {
        enterSelectedModule(value);
        return;
    }
    if (defaults == Defaults::Undecided) {
        markAll(true);
        defaults = Defaults::Reset;
    }
    std::string name = value;
    if (name == "COsc1") name = "OSC1";
    if (name == "COsc2") name = "OSC2";
    const ModuleInfo* info = m.paraEngine.findModuleInfo(name.c_str());
    if (info != nullptr) m.currentModule = info->moduleIndex;
}

// In a module text a module is read only when it is the selected module or lies inside it; any other
// ends the text.
void AM_ParaMan::SettingReader::enterSelectedModule(const std::string& value) {
    AM_AudioObject* selected = m.moduleOwner(m.selectedModule);
    if (selected != nullptr && selected->matchesShortName(value.c_str())) {
        m.currentModule = m.selectedModule;
        return;
    }
    const ModuleInfo* info = m.paraEngine.findModuleInfo(value.c_str());
    if (info != nullptr && (info->moduleIndex == m.selectedModule || isInsideSelected(info->moduleIndex))) {
        m.currentModule = info->moduleIndex;
        return;
    }
    ended = true;
}

bool AM_ParaMan::SettingReader::isInsideSelected(int32_t moduleIndex) const {
    const AM_AudioObject* module = m.moduleOwner(moduleIndex);
    for (AM_Tree* node = module != nullptr ? module->getParent() : nullptr; node != nullptr;
         node = node->getParent()) {
        const auto* container = dynamic_cast<const AM_AudioObject*>(node);
        if (container != nullptr && container->moduleIndex == m.selectedModule) return true;
    }
    return false;
}

// The parameter of the current module named `name`, searched after the last one found and wrapping.
int32_t AM_ParaMan::SettingReader::findInCurrentModule(const std::string& name) {
    for (int32_t step = 1; step <= m.numParams; ++step) {
        const int32_t i = (lastFound + step + m.numParams) % m.numParams;
        if (m.table[i].moduleIndex == m.currentModule && m.table[i].matchesName(name.c_str())) {
            lastFound = i;
            return i;
        }
    }
    return -1;
}

void AM_ParaMan::SettingReader::readParameter(const std::string& name, const std::string& value) {
    const int32_t index = findInCurrentModule(name);
    if (index < 0) return;
    ParamInfo& info = m.table[index];
    info.flags &= ~kParamFlagPendingMark;
    if ((info.flags & (kParamFlagLocked | kParamFlagInstanceSetting)) != 0 && mode != kModeState) return;
    if ((info.options & 0x2) != 0 && m.selectedModule != 0) return;
    if (info.kind() == ParamKind::Display || (info.flags & skipMask) != 0) return;
    float number = 0.0f;
    switch (info.kind()) {
    case ParamKind::Integer: {
        int32_t whole = 0;
        if (!readInteger(index, info, value, whole)) {
            AM_STD::debugPrintf("Warning: '%s' is no number for %s; the line is skipped", value.c_str(),
                                info.longName);
            return;
        }
        number = static_cast<float>(whole);
        break;
    }
    case ParamKind::Continuous:
    case ParamKind::XYCoordinate:
        if (!readNumber(value, number)) {
            AM_STD::debugPrintf("Warning: '%s' is no number for %s; the line is skipped", value.c_str(),
                                info.longName);
            return;
        }
        break;
    case ParamKind::Complex:
        readComplex(index, info, value);
        return;
    case ParamKind::ParameterReference:
        if (!readReference(value, number)) return;
        break;
    default:
        return;
    }
    if (number == m.getParam(index, false)) return;
    if (mode == kModeModule)
        m.setParam(index, number, sampleRate, true);
    else
        m.setParameter(index, number, sampleRate, true);
    m.paraEngine.callHostCallback(kHostCallbackParameterChanged, index);
}

// False for a value that is no whole number (quoted names that are not listed read as 0).
bool AM_ParaMan::SettingReader::readInteger(int32_t index, const ParamInfo& info, const std::string& value,
                                            int32_t& result) {
    int32_t number = 0;
    if (value[0] == '\'') {
        std::string wanted;
        for (const char c : value)
            if (c != '\'') wanted += c;
        const AM_Name32* list = nullptr;
        const int32_t count = m.getValueStrings(index, &list);
        for (int32_t k = 0; list != nullptr && k < count; ++k)
            if (wanted == list[k].text) number = static_cast<int32_t>(info.minValue) + k;
    } else if (!readWholeNumber(value, number)) {
        return false;
    }
    if ((info.flags & kParamFlagModSource) != 0 && (info.flags & kParamFlagSecondSourceList) != 0) {
        result = mapVoiceModulatorNumber(number);
        return true;
    }
    if ((info.flags & kParamFlagModSource) != 0) {
        result = mapSourceNumber(info, number);
        return true;
    }
    if (info.moduleIndex == m.moduleIndex && std::strcmp(info.longName, "Revision") == 0 && number > 100) {
        presetRevision = number;
        m.storeOutDated(number >= kFirstOutdatedRevision ? 1.0f : 0.0f);
    }
    result = number;
    return true;
}

// A source number of the file names the own source the "#ms" lines mapped it to; numbers past the
// file's table are the owner's additional sources and move with the difference of the table sizes.
int32_t AM_ParaMan::SettingReader::mapSourceNumber(const ParamInfo& info, int32_t number) const {
    if (!hasSourceMap || number < 0) return number;
    if (number < fileSources) return sourceMap[static_cast<std::size_t>(number)];
    const int32_t shifted = number + (m.numSources - fileSources);
    if (static_cast<float>(shifted) > info.maxValue) return 0;
    AM_STD::debugPrintf("Param %s can exceed number of ModSources", info.longName);
    return shifted;
}

int32_t AM_ParaMan::SettingReader::mapVoiceModulatorNumber(int32_t number) const {
    if (number < 0 || number >= fileVoiceModulators) return 0;
    return voiceModulatorMap[static_cast<std::size_t>(number)];
}

void AM_ParaMan::SettingReader::readComplex(int32_t index, const ParamInfo& info, const std::string& value) {
    int32_t chunk = -1;
    if (SScanf(value.c_str(), "%d", &chunk) != 1 || chunk < 0) {
        AM_STD::debugPrintf("CHUNK INDEX UNDEFINED - '%s'", info.longName);
        return;
    }
    int32_t size = 0;
    const uint8_t* data = findBinaryChunk(chunk, info.type == kParamTypeComplexText, size);
    if (data == nullptr) {
        const AM_AudioObject* owner = m.moduleOwner(info.moduleIndex);
        AM_STD::debugPrintf("CHUNK IS NULL - %s %s\n", owner != nullptr ? owner->name : "", info.longName);
        return;
    }
    // Never more than the chunk holds: a shorter chunk fills the start of the data, and a text chunk
    // without its zero is refused by the setter.
    const auto parameterSize = static_cast<int32_t>(info.maxValue);
    if (size <= 0) return;
    if (size < parameterSize) {
        std::vector<char> padded(static_cast<std::size_t>(parameterSize), 0);
        std::memcpy(padded.data(), data, static_cast<std::size_t>(size));
        m.setParameterValueComplex(index, padded.data(), static_cast<uint32_t>(parameterSize));
        return;
    }
    m.setParameterValueComplex(index, reinterpret_cast<const char*>(data),
                               static_cast<uint32_t>(parameterSize));
}

bool AM_ParaMan::SettingReader::readReference(const std::string& value, float& number) const {
    std::string module;
    std::string parameter;
    if (!splitReference(value, module, parameter)) return false;
    if (module == "none") {
        number = -1.0f;
        return true;
    }
    const int32_t target = findParameter(module, parameter);
    if (target < 0) return false;
    number = static_cast<float>(target);
    return true;
}
