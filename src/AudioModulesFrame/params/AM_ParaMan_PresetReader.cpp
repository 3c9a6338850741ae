// The parameter manager's preset text reader: applies a text as AM_ParaMan_PresetText.cpp writes it, and
// the older and foreign texts that still reach an instance. Every byte read is untrusted: the text is
// copied once into a zero-terminated buffer bounded by the caller's length, and every count and chunk
// size is checked against what remains before it is used.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "AudioModulesFrame/base/BinaryText.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"

namespace {

constexpr int32_t kModeModule = 2;
constexpr int32_t kModeState = 1;
constexpr int32_t kChunkMagic = 0x414D6263;
constexpr int32_t kSwappedChunkMagic = 0x63624D41;
constexpr int32_t kChunkHeaderBytes = 16;
constexpr int32_t kMaxChunkBytes = 1000000;
constexpr int32_t kMaxLineLength = 251;
constexpr int32_t kMaxFileSources = 4096; // far above any instance; caps what "#nm"/"#nv" allocate
constexpr int32_t kFirstOutdatedRevision = 12193;

enum class Defaults { Undecided, Reset, Keep };

// Windows-1252 bytes 0x80 to 0x9F as Unicode code points; 0 marks the undefined ones.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A meta text of a "/*@meta" text is Windows-1252: bytes from 128 become UTF-8; the undefined 0x81, 0x8F,
// 0x90 and 0x9D a blank, 0x8D nothing.
std::string windows1252ToUtf8(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || byte >= 0xA0) {
            appendUtf8(out, byte);
        } else if (byte != 0x8D) {
            const uint16_t code = kCp1252High[byte - 0x80];
            appendUtf8(out, code != 0 ? code : ' ');
        }
    }
    return out;
}

// Cuts `text` to fewer than `maximum` bytes without splitting a UTF-8 sequence.
void cutBelow(std::string& text, std::size_t maximum) {
    if (text.size() < maximum) return;
    std::size_t end = maximum > 0 ? maximum - 1 : 0;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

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

uint32_t byteSwapped(uint32_t word) {
    return ((word & 0xFF) << 24) | ((word & 0xFF00) << 8) | ((word >> 8) & 0xFF00) | (word >> 24);
}

void swapWords(uint8_t* data, std::size_t bytes) {
    for (std::size_t at = 0; at + 4 <= bytes; at += 4) {
        uint32_t word;
        std::memcpy(&word, data + at, 4);
        word = byteSwapped(word);
        std::memcpy(data + at, &word, 4);
    }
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

// One read of setStateInfo.
class AM_ParaMan::SettingReader {
public:
    SettingReader(AM_ParaMan& manager, const char* data, int32_t length, int32_t mode)
        : m(manager), mode(mode),
          skipMask(mode == kModeModule ? kParamFlagNotInState
                                       : kParamFlagNotInState | kParamFlagNotInPreset) {
        const std::size_t limit = data != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
        text.assign(data != nullptr ? data : "", strnlen(data != nullptr ? data : "", limit));
        if (m.selectedModule != 0 || mode == kModeModule) defaults = Defaults::Keep;
    }

    void run() {
        std::size_t body = 0;
        if (mode != kModeModule) body = readMeta();
        findChunks(body);
        at = body;
        while (at < text.size() && !ended)
            handleLine(readLine());
        finish();
    }

    int32_t revision() const { return presetRevision; }

private:
    struct MetaKey {
        MetaText which;
        const char* key;
        std::size_t maximum; // converted texts are cut below this many bytes; 0: not converted
    };
    static constexpr MetaKey kMetaKeys[kNumMetaTexts] = {
        {MetaText::Bank, "Bank:", 128},
        {MetaText::Author, "Author:", 128},
        {MetaText::Description, "Description:", 512},
        {MetaText::Usage, "Usage:", 512},
        {MetaText::Categories, "Categories:", 0},
        {MetaText::Features, "Features:", 0},
        {MetaText::Character, "Character:", 0},
    };

    // The value of `key` in the meta block: offset and length, length 0 when absent.
    std::pair<std::size_t, std::size_t> findMetaValue(const char* key) const {
        std::size_t meta = text.find("@Meta");
        if (meta == std::string::npos) meta = text.find("@meta");
        if (meta == std::string::npos) return {0, 0};
        std::size_t at = text.find(key, meta);
        if (at == std::string::npos) return {0, 0};
        at += std::strlen(key);
        while (at < text.size() && static_cast<unsigned char>(text[at]) < '!')
            ++at;
        if (at >= text.size() || text[at] != '\'') return {0, 0};
        const std::size_t start = ++at;
        while (at < text.size() && text[at] != '\'')
            at += text[at] == '\\' ? 2 : 1;
        if (at >= text.size()) return {0, 0};
        return {start, at - start};
    }

    // Reads the meta texts of a whole-instance text; returns where the body starts.
    std::size_t readMeta() {
        const bool windows1252 = text.rfind("/*@meta", 0) == 0;
        std::size_t lastValueEnd = 0;
        bool anyKey = false;
        std::string values[kNumMetaTexts];
        for (const MetaKey& key : kMetaKeys) {
            const auto [offset, length] = findMetaValue(key.key);
            if (length == 0) continue;
            anyKey = true;
            keyFound[static_cast<int32_t>(key.which)] = true;
            lastValueEnd = std::max(lastValueEnd, offset + length);
            std::string value = AM_STD::unescapeToString(text.data() + offset, length);
            if (key.maximum > 0) {
                if (windows1252) value = windows1252ToUtf8(value);
                cutBelow(value, key.maximum);
            }
            values[static_cast<int32_t>(key.which)] = std::move(value);
        }
        if (m.selectedModule == 0) storeMeta(values);
        if (!anyKey) return 0;
        const std::size_t close = text.find("*/", lastValueEnd);
        return close == std::string::npos ? text.size() : close + 2;
    }

    void storeMeta(const std::string (&values)[kNumMetaTexts]) {
        auto need = [&](MetaText which) {
            return static_cast<uint32_t>(values[static_cast<int32_t>(which)].size() + 1);
        };
        m.allocateWorkBuffers(need(MetaText::Author), need(MetaText::Description), need(MetaText::Usage),
                              need(MetaText::Categories), need(MetaText::Features), need(MetaText::Character),
                              need(MetaText::Bank));
        for (int32_t slot = 0; slot < kNumMetaTexts; ++slot) {
            char* buffer = m.metaTexts[slot];
            const uint32_t capacity = m.metaCapacities[slot];
            if (buffer == nullptr || capacity == 0) continue;
            std::memset(buffer, 0, capacity);
            const std::size_t copied = std::min<std::size_t>(values[slot].size(), capacity - 1);
            std::memcpy(buffer, values[slot].data(), copied);
        }
    }

    // The chunk data of the binary section: decoded from the first "$$$$" of the body.
    void findChunks(std::size_t body) {
        const std::size_t marker = text.find("$$$$", body);
        if (marker == std::string::npos) return;
        int32_t count = 0;
        if (SScanf(text.c_str() + marker + 4, "%d", &count) != 1 || count <= 0) {
            AM_STD::debugPrint("couldn't determine max size of compressed binary chunk.../n");
            return;
        }
        if (count > kMaxChunkBytes) {
            AM_STD::debugPrintf("Horribly big number for binary chunk: %d/n", count);
            return;
        }
        std::vector<uint8_t> decoded(static_cast<std::size_t>(count), 0);
        if (!decodeBinaryText(decoded.data(), text.c_str() + marker + 4, count)) return;
        chunks = std::move(decoded);
    }

    // The data of chunk `index` and its size. A chunk of the other byte order has its header swapped in
    // place when first walked over, and its data words when first handed out, unless it is a text.
    const uint8_t* findBinaryChunk(int32_t index, bool isText, int32_t& size) {
        if (chunks.empty()) {
            AM_STD::debugPrint("Binary Chunks are NULL!\n");
            return nullptr;
        }
        std::size_t at = 0;
        for (int32_t n = 0; at + kChunkHeaderBytes <= chunks.size(); ++n) {
            uint8_t* header = chunks.data() + at;
            int32_t magic;
            std::memcpy(&magic, header, 4);
            if (magic == kSwappedChunkMagic) {
                swapWords(header, kChunkHeaderBytes);
                std::memcpy(&magic, header, 4);
                dataToSwap.push_back(at);
            }
            int32_t chunkSize;
            std::memcpy(&chunkSize, header + 4, 4);
            const std::size_t room = chunks.size() - at - kChunkHeaderBytes;
            if (magic != kChunkMagic || chunkSize < 0 || static_cast<std::size_t>(chunkSize) > room) {
                AM_STD::debugPrintf("FOUND INVALID BINARY CHUNK #%d\n", n);
                return nullptr;
            }
            uint8_t* data = header + kChunkHeaderBytes;
            if (n == index) {
                const auto pending = std::find(dataToSwap.begin(), dataToSwap.end(), at);
                if (pending != dataToSwap.end()) {
                    if (!isText) swapWords(data, static_cast<std::size_t>(chunkSize));
                    dataToSwap.erase(pending);
                }
                size = chunkSize;
                return data;
            }
            at += kChunkHeaderBytes + static_cast<std::size_t>(chunkSize);
        }
        return nullptr;
    }

    // One line from `at`: the name before the first '=' and the value after it, blanks dropped outside
    // quotes and comments removed. Empty name and value when the line holds no '='.
    struct Line {
        std::string name;
        std::string value;
        bool hasEquals = false;
    };

    Line readLine() {
        std::string line;
        bool quoted = false;
        while (at < text.size()) {
            const char c = text[at];
            const char next = at + 1 < text.size() ? text[at + 1] : '\0';
            if (static_cast<int32_t>(line.size()) >= kMaxLineLength) {
                ++at; // the character in the place of the line feed is lost
                break;
            }
            if (c == '\n' || c == '\r') {
                if (c == '\n') ++lineNumber;
                ++at;
                break;
            }
            if (c == '/' && next == '/') {
                skipToLineEnd();
                continue;
            }
            if (c == '/' && next == '*') {
                skipComment();
                continue;
            }
            if (c == '$' && isSectionMark()) {
                at = text.size();
                break;
            }
            if (c == '<' && next == '?') {
                runScript();
                continue;
            }
            ++at;
            if (c == '$' || c == '<') continue;
            if (c == '\'') quoted = !quoted;
            if (!quoted && (c == ' ' || c == '\t')) continue;
            line += c;
        }
        Line result;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return result;
        result.hasEquals = true;
        result.name = line.substr(0, equals);
        result.value = line.substr(equals + 1);
        return result;
    }

    void skipToLineEnd() {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r')
            ++at;
    }

    void skipComment() {
        const std::size_t close = text.find("*/", at + 2);
        skipTo(close == std::string::npos ? text.size() : close + 2);
    }

    bool isSectionMark() const {
        return at + 3 < text.size() && text[at + 1] == '$' && text[at + 2] != '$' && text[at + 3] != '$';
    }

    // A script block runs through the script machine, created on the first block of the read with the
    // engine's parameters as its keywords; reading goes on after the characters the block consumed, at
    // the machine's line count. Without a full engine to address there is nothing a script could change:
    // the block is logged and skipped to its end mark, so its text is never taken for parameter lines.
    void runScript() {
        AM_STD::debugPrintf("start Compile in line %d\n", lineNumber);
        const std::size_t start = at + 2;
        if (script == nullptr) {
            keyWords = m.paraEngine.createScriptKeyWords();
            if (keyWords != nullptr) script = std::make_unique<AM_PScript>(keyWords.get());
        }
        if (script == nullptr) {
            AM_STD::debugPrint("ALERT! no engine for the script block; skipped");
            const std::size_t close = text.find("?>", start);
            skipTo(close == std::string::npos ? text.size() : close + 2);
            return;
        }
        const std::vector<float> before = values();
        const int32_t consumed = script->compileAndRun(text.c_str() + start, lineNumber);
        at = std::min(text.size(), start + static_cast<std::size_t>(std::max(consumed, 0)));
        lineNumber = script->scriptLine();
        keepScriptChanges(before);
    }

    std::vector<float> values() {
        std::vector<float> all(static_cast<std::size_t>(m.numParams));
        for (int32_t i = 0; i < m.numParams; ++i)
            all[static_cast<std::size_t>(i)] = m.getParam(i, false);
        return all;
    }

    // A parameter a script changed counts as named by the text: the end of the read must not put it back
    // to its default.
    void keepScriptChanges(const std::vector<float>& before) {
        for (int32_t i = 0; i < m.numParams; ++i)
            if (m.getParam(i, false) != before[static_cast<std::size_t>(i)])
                m.table[i].flags &= ~kParamFlagPendingMark;
    }

    void skipTo(std::size_t end) {
        lineNumber += static_cast<int32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                                      text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        at = end;
    }

    void handleLine(const Line& line) {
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
    void readDebugSwitch(const std::string& name, const std::string& value) {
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

    void checkProduct(const std::string& name) {
        if (m.selectedModule != 0) return;
        const ProcessDescription* description = m.paraEngine.getProcessDescription();
        if (description == nullptr || name == description->productName) return;
        // This product registers no adapter for other products' presets: their lines are read as they
        // stand and whatever matches is applied.
        AM_STD::debugPrintf("seeking for a PresetAdapter for '%s'", name.c_str());
    }

    static int32_t readCount(const std::string& value) {
        int32_t count = 0;
        SScanf(value.c_str(), "%d", &count);
        if (count < 0) return 0;
        if (count > kMaxFileSources) {
            AM_STD::debugPrintf("ALERT! count %d in preset capped to %d", count, kMaxFileSources);
            return kMaxFileSources;
        }
        return count;
    }

    int32_t ownSource(const std::string& name, bool orWithoutBlanks) const {
        for (int32_t n = 0; n < m.numSources; ++n) {
            const std::string own(m.sourceNames[n].name,
                                  strnlen(m.sourceNames[n].name, sizeof m.sourceNames[n].name));
            if (own == name || (orWithoutBlanks && withoutBlanks(own) == name)) return n;
        }
        return -1;
    }

    void mapSource(const std::string& fileName) {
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

    void mapVoiceModulator(const std::string& fileName) {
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

    void readDefaults(const std::string& value) {
        if (value == "yes") {
            if (defaults != Defaults::Reset) markAll(true);
            defaults = Defaults::Reset;
        } else if (value == "no") {
            if (defaults == Defaults::Reset) markAll(false);
            defaults = Defaults::Keep;
        }
    }

    void markAll(bool marked) {
        for (int32_t i = 0; i < m.numParams; ++i) {
            if (marked)
                m.table[i].flags |= kParamFlagPendingMark;
            else
                m.table[i].flags &= ~kParamFlagPendingMark;
        }
    }

    // An unknown lock is logged and skipped: ending the read there would reset the rest of the session.
    void readLock(const std::string& value) {
        if (mode != kModeState) return;
        std::string module;
        std::string parameter;
        const int32_t index =
            splitReference(value, module, parameter) ? findParameter(module, parameter) : -1;
        if (index < 0) {
            AM_STD::debugPrintf("#lock, no Param found : '%s:%s'\n", module.c_str(), parameter.c_str());
            return;
        }
        m.table[index].flags |= kParamFlagLocked;
    }

    // Internal index of parameter `parameter` of the module named `module`, or -1.
    int32_t findParameter(const std::string& module, const std::string& parameter) const {
        const ModuleInfo* info = m.paraEngine.findModuleInfo(module.c_str());
        if (info == nullptr) return -1;
        for (int32_t i = 0; i < m.numParams; ++i)
            if (m.table[i].moduleIndex == info->moduleIndex && m.table[i].matchesName(parameter.c_str()))
                return i;
        return -1;
    }

    void enterModule(const std::string& value) {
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
    void enterSelectedModule(const std::string& value) {
        AM_AudioObject* selected = m.moduleOwner(m.selectedModule);
        if (selected != nullptr && selected->matchesShortName(value.c_str())) {
            m.currentModule = m.selectedModule;
            return;
        }
        const ModuleInfo* info = m.paraEngine.findModuleInfo(value.c_str());
        if (info != nullptr &&
            (info->moduleIndex == m.selectedModule || isInsideSelected(info->moduleIndex))) {
            m.currentModule = info->moduleIndex;
            return;
        }
        ended = true;
    }

    bool isInsideSelected(int32_t moduleIndex) const {
        const AM_AudioObject* module = m.moduleOwner(moduleIndex);
        for (AM_Tree* node = module != nullptr ? module->getParent() : nullptr; node != nullptr;
             node = node->getParent()) {
            const auto* container = dynamic_cast<const AM_AudioObject*>(node);
            if (container != nullptr && container->moduleIndex == m.selectedModule) return true;
        }
        return false;
    }

    // The parameter of the current module named `name`, searched after the last one found and wrapping.
    int32_t findInCurrentModule(const std::string& name) {
        for (int32_t step = 1; step <= m.numParams; ++step) {
            const int32_t i = (lastFound + step + m.numParams) % m.numParams;
            if (m.table[i].moduleIndex == m.currentModule && m.table[i].matchesName(name.c_str())) {
                lastFound = i;
                return i;
            }
        }
        return -1;
    }

    void readParameter(const std::string& name, const std::string& value) {
        const int32_t index = findInCurrentModule(name);
        if (index < 0) return;
        ParamInfo& info = m.table[index];
        info.flags &= ~kParamFlagPendingMark;
        if ((info.flags & (kParamFlagLocked | kParamFlagInstanceSetting)) != 0 && mode != kModeState) return;
        if ((info.options & 0x2) != 0 && m.selectedModule != 0) return;
        if (info.kind() == ParamKind::Display || (info.flags & skipMask) != 0) return;
        float number = 0.0f;
        switch (info.kind()) {
        case ParamKind::Integer:
            number = static_cast<float>(readInteger(index, info, value));
            break;
        case ParamKind::Continuous:
        case ParamKind::XYCoordinate:
            if (SScanf(value.c_str(), "%f", &number) != 1) return;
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

    int32_t readInteger(int32_t index, const ParamInfo& info, const std::string& value) {
        int32_t number = 0;
        if (value[0] == '\'') {
            std::string wanted;
            for (const char c : value)
                if (c != '\'') wanted += c;
            const AM_Name32* list = nullptr;
            const int32_t count = m.getValueStrings(index, &list);
            for (int32_t k = 0; list != nullptr && k < count; ++k)
                if (wanted == list[k].text) number = static_cast<int32_t>(info.minValue) + k;
        } else {
            SScanf(value.c_str(), "%d", &number);
        }
        if ((info.flags & kParamFlagModSource) != 0 && (info.flags & kParamFlagSecondSourceList) != 0)
            return mapVoiceModulatorNumber(number);
        if ((info.flags & kParamFlagModSource) != 0) return mapSourceNumber(info, number);
        if (info.moduleIndex == m.moduleIndex && std::strcmp(info.longName, "Revision") == 0 &&
            number > 100) {
            presetRevision = number;
            m.storeOutDated(number >= kFirstOutdatedRevision ? 1.0f : 0.0f);
        }
        return number;
    }

    // A source number of the file names the own source the "#ms" lines mapped it to; numbers past the
    // file's table are the owner's additional sources and move with the difference of the table sizes.
    int32_t mapSourceNumber(const ParamInfo& info, int32_t number) const {
        if (!hasSourceMap || number < 0) return number;
        if (number < fileSources) return sourceMap[static_cast<std::size_t>(number)];
        const int32_t shifted = number + (m.numSources - fileSources);
        if (static_cast<float>(shifted) > info.maxValue) return 0;
        AM_STD::debugPrintf("Param %s can exceed number of ModSources", info.longName);
        return shifted;
    }

    int32_t mapVoiceModulatorNumber(int32_t number) const {
        if (number < 0 || number >= fileVoiceModulators) return 0;
        return voiceModulatorMap[static_cast<std::size_t>(number)];
    }

    void readComplex(int32_t index, const ParamInfo& info, const std::string& value) {
        int32_t chunk = -1;
        if (SScanf(value.c_str(), "%d", &chunk) != 1 || chunk < 0) {
            AM_STD::debugPrintf("CHUNK INDEX UNDEFINED - '%s'", info.longName);
            return;
        }
        int32_t size = 0;
        const uint8_t* data = findBinaryChunk(chunk, info.type == kParamTypeComplexText, size);
        if (data == nullptr) {
            const AM_AudioObject* owner = m.moduleOwner(info.moduleIndex);
            AM_STD::debugPrintf("CHUNK IS NULL - %s %s\n", owner != nullptr ? owner->name : "",
                                info.longName);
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

    bool readReference(const std::string& value, float& number) const {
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

    void finish() {
        if (defaults == Defaults::Reset) {
            for (int32_t slot = 0; slot < kNumMetaTexts && m.selectedModule == 0; ++slot)
                if (!keyFound[slot] && m.metaTexts[slot] != nullptr && m.metaCapacities[slot] > 0)
                    m.metaTexts[slot][0] = '\0';
            if (patchVersion != 0) m.setPatchVersion(patchVersion, false);
            resetUnnamed();
        }
        markAll(false);
        if (script != nullptr) script->dumpAndFreeVariables();
        script.reset();
        keyWords.reset();
    }

    // Parameters the text did not name go back to their defaults, except the ones a preset never touches.
    void resetUnnamed() {
        constexpr uint32_t kept =
            kParamFlagNotInPreset | kParamFlagNotInState | kParamFlagLocked | kParamFlagInstanceSetting;
        for (int32_t i = 0; i < m.numParams; ++i) {
            ParamInfo& info = m.table[i];
            if ((info.flags & kParamFlagPendingMark) == 0) continue;
            info.flags &= ~kParamFlagPendingMark;
            if ((info.flags & kept) != 0 || info.kind() == ParamKind::Display) continue;
            if (info.kind() == ParamKind::Complex) {
                resetComplex(i, info);
                continue;
            }
            if (info.kind() > ParamKind::ParameterReference) continue;
            m.setParameter(i, info.defaultValue, sampleRate, true);
            m.paraEngine.callHostCallback(kHostCallbackParameterChanged, i);
        }
    }

    void resetComplex(int32_t index, const ParamInfo& info) {
        AM_AudioObject* owner = m.moduleOwner(info.moduleIndex);
        if (owner != nullptr && owner->resetParameterComplex(info.localIndex)) return;
        if (info.type == kParamTypeComplexText) {
            m.setParameterValueComplex(index, "", 1);
            return;
        }
        AM_STD::debugPrintf("couldn't set %s:%s to default value", owner != nullptr ? owner->name : "",
                            info.longName);
    }

    AM_ParaMan& m;
    const int32_t mode;
    const uint32_t skipMask;
    std::string text;
    std::size_t at = 0;
    bool ended = false;
    int32_t lineNumber = 1;
    Defaults defaults = Defaults::Undecided;
    bool keyFound[kNumMetaTexts] = {};
    std::vector<uint8_t> chunks;
    std::vector<std::size_t> dataToSwap; // swapped headers whose data words are not yet swapped
    bool hasSourceMap = false;
    int32_t fileSources = 0;
    int32_t mappedSources = 0;
    std::vector<int32_t> sourceMap;
    int32_t fileVoiceModulators = 0;
    int32_t mappedVoiceModulators = 0;
    std::vector<int32_t> voiceModulatorMap;
    int32_t lastFound = -1;
    int32_t presetRevision = 1;
    int32_t patchVersion = 0;
    float sampleRate = kSetupSampleRate;
    std::unique_ptr<KeyWordMan> keyWords;
    std::unique_ptr<AM_PScript> script; // after keyWords: destroyed first

public:
    void setSampleRate(float rate) { sampleRate = rate; }
};

void AM_ParaMan::setStateInfo(const char* text, int32_t length, int32_t mode) {
    const int32_t savedModule = currentModule;
    loading = true;
    if (mode != kModeModule) storeOutDated(0.0f);
    readingLevel.store(std::clamp(readingLevel.load(std::memory_order_relaxed) + 1, 0, 7),
                       std::memory_order_relaxed);
    if (mode != kModeModule) {
        midiAuthor[0] = '\0';
        midiPreset[0] = '\0';
    }
    sendMessage(0, kMessageReadingState, 0, nullptr);
    int32_t revision = kParaManRevision;
    if (table != nullptr) {
        SettingReader reader(*this, text, length, mode);
        if (context != nullptr) reader.setSampleRate(context->sampleRate);
        currentModule = -1;
        patchNamed = 1;
        reader.run();
        if (reader.revision() > 100) revision = reader.revision();
    }
    sendMessage(0, kMessageReadingState, revision, &mode);
    currentModule = savedModule;
    readingLevel.store(std::max(readingLevel.load(std::memory_order_relaxed) - 1, -1),
                       std::memory_order_relaxed);
    loading = false;
}

// The render reports "outDated" as a meter (getParam) while a load sets it.
void AM_ParaMan::storeOutDated(float value) {
    std::atomic_ref<float>(outDated).store(value, std::memory_order_relaxed);
}

void AM_ParaMan::readModulePreset(int32_t module, const char* text) {
    if (text == nullptr) return;
    const int32_t saved = selectedModule;
    selectedModule = module;
    setStateInfo(text, static_cast<int32_t>(std::strlen(text)), kModeModule);
    selectedModule = saved;
}
