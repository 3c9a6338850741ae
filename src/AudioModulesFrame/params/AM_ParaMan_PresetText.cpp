// The parameter manager's preset text writer: the text that is both the instance's saved state and a
// native ".h2p" preset, and the chunk data of its binary section.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "AudioModulesFrame/base/BinaryText.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/params/AM_ParaMan_PresetReaderInternal.h"

using paraman::kChunkHeaderBytes;
using paraman::kChunkMagic;

namespace {

constexpr int32_t kPatchFormatExtended = 2;
constexpr int32_t kCompressionActiveOnly = 1;
constexpr uint32_t kSkippedFlags = kParamFlagNotInPreset | kParamFlagNotInState;
constexpr uint32_t kValueListFlag = 0x4000; // an integer written as the quoted text of its value list
constexpr std::size_t kLineSize = 256;
constexpr const char* kSectionHeader =
    "\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n$$$$%d\n";

int32_t roundUpTo4(int32_t n) {
    return (n + 3) & ~3;
}

int32_t roundedValue(float value) {
    return static_cast<int32_t>(std::floor(value + 0.5f));
}

void copyCut(char* target, std::size_t size, const char* text) {
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(target, text, length);
    target[length] = '\0';
}

// A module named in a module text drops up to two final digits, blanks or punctuation marks (codes up
// to 64), so that the text of "OSC12" loads into any module of the kind.
void cutModuleNumber(char* name) {
    for (int32_t dropped = 0; dropped < 2; ++dropped) {
        const std::size_t length = std::strlen(name);
        if (length == 0 || static_cast<unsigned char>(name[length - 1]) > 64) return;
        name[length - 1] = '\0';
    }
}

// The module's long name: the text after the first ": " of its full name, or the whole name.
const char* longNameOf(const char* fullName) {
    const char* colon = std::strchr(fullName, ':');
    if (colon == nullptr) return fullName;
    return colon[1] == ' ' ? colon + 2 : colon + 1;
}

void countPiece(AM_ParaMan*, const char* text, void* user) {
    *static_cast<int32_t*>(user) += static_cast<int32_t>(std::strlen(text));
}

// Where the second pass of getStateInfo appends: the room the counting pass measured.
struct Appender {
    char* cursor;
    char* end;
    bool overflowed = false;
};

void appendPiece(AM_ParaMan*, const char* text, void* user) {
    auto* appender = static_cast<Appender*>(user);
    const std::size_t length = std::strlen(text);
    const auto room = static_cast<std::size_t>(appender->end - appender->cursor);
    if (length > room) appender->overflowed = true;
    const std::size_t copied = std::min(length, room);
    std::memcpy(appender->cursor, text, copied);
    appender->cursor += copied;
}

} // namespace

// One run of createSetting: walks the parameters in internal order and reports the pieces of text.
class AM_ParaMan::SettingWriter {
public:
    SettingWriter(AM_ParaMan& manager, SettingReport report, void* user)
        : m(manager), report(report), user(user), extended(manager.patchFormat == kPatchFormatExtended),
          moduleText(manager.selectedModule != 0),
          compress(!moduleText && manager.patchCompression == kCompressionActiveOnly),
          skipped(kSkippedFlags | (manager.doNotSaveInstance != 0 ? kParamFlagInstanceSetting : 0)) {}

    int32_t run() {
        if (moduleText)
            AM_STD::debugPrintf("ParaMan selectedModule: %d\n", m.selectedModule);
        else
            writeMetaBlock();
        writeHeader();
        for (int32_t index = 0; index < m.numParams; ++index) {
            ParamInfo& info = m.table[index];
            if (info.kind() == ParamKind::Complex) info.flags &= ~kParamFlagPendingMark;
            if (!isSaved(info) || !enterModule(info.moduleIndex)) continue;
            writeParameter(index, info);
        }
        return chunkBytes;
    }

private:
    struct MetaEntry {
        MetaText text;
        const char* key;
        bool escaped;
    };
    static constexpr MetaEntry kMetaEntries[kNumMetaTexts] = {
        {MetaText::Bank, "Bank:\n'", true},
        {MetaText::Author, "Author:\n'", true},
        {MetaText::Description, "Description:\n'", true},
        {MetaText::Usage, "Usage:\n'", true},
        {MetaText::Categories, "Categories:\n'", false},
        {MetaText::Features, "Features:\n'", false},
        {MetaText::Character, "Character:\n'", false},
    };

    void put(const char* text) { report(&m, text, user); }

    template <class... Args> void putLine(const char* format, const Args&... args) {
        char line[kLineSize];
        AM_STD::sprintf(line, format, args...);
        put(line);
    }

    std::string metaText(MetaText which) const {
        const auto slot = static_cast<std::size_t>(which);
        const char* text = m.metaTexts[slot];
        return text != nullptr ? std::string(text, strnlen(text, m.metaCapacities[slot])) : std::string();
    }

    void writeMetaBlock() {
        m.updateFirstAuthor();
        const bool any = std::any_of(std::begin(kMetaEntries), std::end(kMetaEntries),
                                     [this](const MetaEntry& e) { return !metaText(e.text).empty(); });
        if (!any) return;
        put("/*@Meta\n\n");
        for (const MetaEntry& entry : kMetaEntries) {
            const std::string text = metaText(entry.text);
            if (text.empty()) continue;
            put(entry.key);
            put(entry.escaped ? AM_STD::escapeString(text).c_str() : text.c_str());
            put("'\n\n");
        }
        put("*/\n\n");
    }

    void writeHeader() {
        const ProcessDescription* description = m.paraEngine.getProcessDescription();
        putLine("#AM=%s\n", description != nullptr ? description->productName : "");
        putLine("#Vers=%X\n", m.patchVersion);
        put(std::endian::native == std::endian::little ? "#Endian=little\n" : "#Endian=big\n");
        if (extended) put("\n/*\n\n\tModulator Reference Table\n\n*/\n\n");
        putLine("#nm=%d\n", m.numSources);
        for (int32_t n = 0; n < m.numSources; ++n)
            putLine("#ms=%s\n", m.sourceNames[n].name);
        putLine("#nv=%d\n", m.numVoiceModulators);
        for (int32_t k = 0; k < m.numVoiceModulators; ++k)
            putLine("#mv=%s\n", m.voiceModulatorNames[k].text);
    }

    // Meters, parameters kept out of texts, parameters of modules outside a module text and complex
    // parameters whose data cannot be had are not written.
    bool isSaved(const ParamInfo& info) {
        if (moduleText && info.moduleIndex != m.selectedModule && !isInSelection(info.moduleIndex))
            return false;
        const ParamKind kind = info.kind();
        if (kind == ParamKind::Display || kind > ParamKind::ParameterReference) return false;
        if ((info.flags & skipped) != 0) return false;
        if (kind == ParamKind::Complex && m.complexData(info) == nullptr) {
            AM_STD::debugPrint("dataPtr == NULL");
            return false;
        }
        return true;
    }

    // A module outside the selection is reported once per run of its parameters.
    bool isInSelection(int32_t moduleIndex) {
        if (moduleIndex == rejectedModule) return false;
        if (m.isPartOfSelection(moduleIndex)) return true;
        rejectedModule = moduleIndex;
        return false;
    }

    // Follows the module of the next written parameter; on a change writes the module's lines. Returns
    // whether the module's parameters are written.
    bool enterModule(int32_t moduleIndex) {
        if (moduleIndex == module) return moduleWritten;
        module = moduleIndex;
        owner = m.moduleOwner(moduleIndex);
        moduleWritten = owner != nullptr && !(compress && !owner->isActiveFor(moduleIndex));
        if (owner == nullptr) AM_STD::debugPrintf("ALERT: Module with ID %d is NULL", moduleIndex);
        if (!moduleWritten) return false;
        if (extended) putLine("\n/*\n\n\t%s\n\n*/\n\n", longNameOf(owner->name));
        char name[AM_AudioObject::kNameSize];
        copyCut(name, sizeof name, owner->shortName);
        if (moduleText) cutModuleNumber(name);
        putLine("#cm=%s\n", name);
        return true;
    }

    void writeParameter(int32_t index, ParamInfo& info) {
        switch (info.kind()) {
        case ParamKind::Integer:
            writeInteger(index, info);
            break;
        case ParamKind::Continuous:
        case ParamKind::XYCoordinate:
            putLine(extended ? "%s=%.2f\t\t\t// %s\n" : "%s=%.2f\n", info.shortName,
                    static_cast<double>(m.getParam(index, false)), info.longName);
            break;
        case ParamKind::Complex:
            info.flags |= kParamFlagPendingMark;
            putLine(extended ? "%s=%d\t\t\t\t// binary data for %s\n" : "%s=%d\n", info.shortName, chunks++,
                    info.longName);
            chunkBytes += kChunkHeaderBytes + static_cast<int32_t>(info.maxValue);
            break;
        default:
            writeReference(index, info);
            break;
        }
        if ((info.flags & kParamFlagLocked) != 0) putLine("#lock=%s:%s\n", owner->shortName, info.shortName);
    }

    void writeInteger(int32_t index, const ParamInfo& info) {
        const int32_t value = roundedValue(m.getParam(index, false));
        const AM_Name32* list = nullptr;
        const int32_t count = m.getValueStrings(index, &list);
        const int32_t position = value - static_cast<int32_t>(info.minValue);
        const char* entry =
            list != nullptr && position >= 0 && position < count ? list[position].text : nullptr;
        char valueText[AM_Name32::kCapacity + 2];
        if ((info.flags & kValueListFlag) != 0 && entry != nullptr)
            AM_STD::sprintf(valueText, "'%s'", entry);
        else
            AM_STD::sprintf(valueText, "%d", value);
        if (!extended)
            putLine("%s=%s\n", info.shortName, valueText);
        else if (entry != nullptr)
            putLine("%s=%s\t\t\t\t// %s=%s\n", info.shortName, valueText, info.longName, entry);
        else
            putLine("%s=%s\t\t\t\t// %s\n", info.shortName, valueText, info.longName);
    }

    // A reference names its target by module and parameter; anything that names no parameter of a known
    // module is written as none.
    void writeReference(int32_t index, const ParamInfo& info) {
        const ParamInfo* target = m.getParamInfo(roundedValue(m.getParam(index, false)));
        const AM_AudioObject* targetOwner = target != nullptr ? m.moduleOwner(target->moduleIndex) : nullptr;
        if (targetOwner == nullptr) {
            putLine(extended ? "%s=none:assigned\t// %s\n" : "%s=none:assigned\n", info.shortName,
                    info.longName);
            return;
        }
        putLine(extended ? "%s=%s:%s\t// %s\n" : "%s=%s:%s\n", info.shortName, targetOwner->shortName,
                target->shortName, info.longName);
    }

    AM_ParaMan& m;
    const SettingReport report;
    void* const user;
    const bool extended;
    const bool moduleText;
    const bool compress;
    const uint32_t skipped;
    int32_t module = -1;
    int32_t rejectedModule = -1;
    AM_AudioObject* owner = nullptr;
    bool moduleWritten = false;
    int32_t chunks = 0;
    int32_t chunkBytes = 0;
};

int32_t AM_ParaMan::createSetting(SettingReport report, void* user) {
    if (report == nullptr) {
        AM_STD::debugPrint("AM_ParaMan::createSetting: inParamReportProc is NULL!\n");
        return 0;
    }
    if (table == nullptr) return 0;
    return SettingWriter(*this, report, user).run();
}

// Whether a module outside the selected one belongs to the selection's text: one of its owners in the
// object tree is the selected module and a circuit.
bool AM_ParaMan::isPartOfSelection(int32_t moduleIndex) {
    const AM_AudioObject* module = moduleOwner(moduleIndex);
    if (module == nullptr) {
        AM_STD::debugPrintf("ALERT: Module with ID %d is NULL", moduleIndex);
        return false;
    }
    for (AM_Tree* node = module->getParent(); node != nullptr; node = node->getParent()) {
        const auto* container = dynamic_cast<const AM_AudioObject*>(node);
        if (container != nullptr && container->moduleIndex == selectedModule &&
            (container->flags & kTypeAudioCircuit) != 0)
            return true;
    }
    AM_STD::debugPrintf("%s not part of save", module->name);
    return false;
}

// "MidiA" keeps the first author of a preset, "MidiP" the preset's name once another author saved it.
void AM_ParaMan::updateFirstAuthor() {
    const char* author = metaTexts[static_cast<int32_t>(MetaText::Author)];
    if (author == nullptr || author[0] == '\0') return;
    if (midiAuthor[0] == '\0') copyCut(midiAuthor, sizeof midiAuthor, author);
    if (std::strcmp(author, midiAuthor) != 0 && midiPreset[0] == '\0')
        copyCut(midiPreset, sizeof midiPreset, presetFileName);
}

// The data of a complex parameter as the engine hands it out: the owner's cell, else its computed data.
void* AM_ParaMan::complexData(const ParamInfo& info) {
    AM_AudioObject* owner = moduleOwner(info.moduleIndex);
    if (owner == nullptr) return nullptr;
    void* cell = owner->getParameterPointer(info.localIndex);
    return cell != nullptr ? cell : owner->getParameterData(info.localIndex);
}

// Each chunk: the magic word and the byte size n as int32, the minimum and the default as floats, all in
// this machine's byte order, then the n bytes of data.
int32_t AM_ParaMan::writeComplexChunks(uint8_t* buffer, int32_t capacity) {
    int32_t written = 0;
    for (int32_t index = 0; table != nullptr && index < numParams; ++index) {
        ParamInfo& info = table[index];
        if (info.kind() != ParamKind::Complex || (info.flags & kParamFlagPendingMark) == 0) continue;
        info.flags &= ~kParamFlagPendingMark;
        const void* data = complexData(info);
        if (data == nullptr) {
            AM_STD::debugPrint("dataPtr == NULL");
            continue;
        }
        const auto size = static_cast<int32_t>(info.maxValue);
        if (size < 0 || kChunkHeaderBytes + size > capacity - written) {
            AM_STD::debugPrintf("ALERT! AM_ParaMan::writeComplexChunks: no room for %s", info.longName);
            continue;
        }
        uint8_t* chunk = buffer + written;
        std::memcpy(chunk, &kChunkMagic, 4);
        std::memcpy(chunk + 4, &size, 4);
        std::memcpy(chunk + 8, &info.minValue, 4);
        std::memcpy(chunk + 12, &info.defaultValue, 4);
        std::memcpy(chunk + kChunkHeaderBytes, data, static_cast<std::size_t>(size));
        written += kChunkHeaderBytes + size;
    }
    return written;
}

// The text is written in two passes over createSetting: the first counts the characters and the chunk
// bytes, the second appends into a buffer of exactly that room. The binary section starts at the place
// after the text whose next offset is a multiple of 4; its encoded length is bounded by the encoding, so
// the buffer is sized from what is written and nothing is ever written past it.
const char* AM_ParaMan::getStateInfo(int32_t* size, int32_t, const char* firstLine) {
    sendMessage(0, kMessageWritingState, 0, nullptr);
    const char* first = firstLine != nullptr ? firstLine : "";
    int32_t counted = 0;
    const int32_t chunkBytes = createSetting(&countPiece, &counted);
    const auto firstLength = static_cast<int32_t>(std::strlen(first));
    const int32_t textLength = firstLength + 1 + counted;
    const int32_t padded = roundUpTo4(textLength + 1);

    stateText.assign(static_cast<std::size_t>(padded), '\0');
    std::memcpy(stateText.data(), first, static_cast<std::size_t>(firstLength));
    stateText[static_cast<std::size_t>(firstLength)] = '\n';
    Appender appender{stateText.data() + firstLength + 1, stateText.data() + textLength};
    createSetting(&appendPiece, &appender);
    if (appender.overflowed)
        AM_STD::debugPrint("ALERT! AM_ParaMan::getStateInfo: the text grew while written");

    chunkData.assign(static_cast<std::size_t>(chunkBytes), 0);
    const int32_t chunkLength = chunkBytes > 0 ? writeComplexChunks(chunkData.data(), chunkBytes) : 0;
    int32_t total = padded;
    if (chunkLength > 0) {
        char header[128];
        const int32_t headerLength = AM_STD::sprintf(header, kSectionHeader, chunkLength);
        const std::size_t sectionStart = static_cast<std::size_t>(padded) - 1;
        // After the encoded data: a line feed and the terminating zero, and the size counts one more
        // zero byte.
        stateText.resize(static_cast<std::size_t>(padded + headerLength) + binaryTextMaxLength(chunkLength) +
                         2);
        std::fill(stateText.begin() + textLength,
                  stateText.begin() + static_cast<std::ptrdiff_t>(sectionStart), '\n');
        char* section = stateText.data() + sectionStart;
        std::memcpy(section, header, static_cast<std::size_t>(headerLength));
        const int32_t encoded = encodeBinaryText(section + headerLength, chunkData.data(), chunkLength);
        section[headerLength + encoded] = '\n';
        total = padded + headerLength + encoded + 2;
    }
    if (size != nullptr) *size = total;
    if (paraEngine.getOption(kOptionPrintBinaryState) != 0) dumpState(stateText.data(), total);
    sendMessage(0, kMessageWritingState, 1, nullptr);
    return stateText.data();
}

namespace {
std::atomic<AM_ParaMan::SupportFolderLookup> supportFolderLookup{nullptr};
} // namespace

void AM_ParaMan::setSupportFolderLookup(SupportFolderLookup lookup) {
    supportFolderLookup.store(lookup);
}

void AM_ParaMan::dumpState(const char* text, int32_t size) {
    AM_STD::debugPrint("kAM_Override_PrintBinaryState");
    const SupportFolderLookup lookup = supportFolderLookup.load();
    const ProcessDescription* description = paraEngine.getProcessDescription();
    const std::optional<std::filesystem::path> folder =
        lookup != nullptr ? lookup(description) : std::nullopt;
    if (!folder) return;
    char name[ProcessDescription::kNameSize + 32];
    AM_STD::sprintf(name, "%s.%X.state.h", description != nullptr ? description->productName : "",
                    paraEngine.getPluginID());
    std::FILE* file = std::fopen((*folder / name).c_str(), "wb");
    if (file == nullptr) {
        AM_STD::debugPrint("can't do that file thing\n");
        return;
    }
    AM_STD::debugPrint("\n\nBINARY STATE\n\n");
    std::fprintf(file, "int initStateSize = %d;\n\n", size);
    std::fputs("char init_state[] = {\n", file);
    for (int32_t i = 0; i < size; ++i) {
        if (i % 32 == 0) std::fputc('\n', file);
        std::fprintf(file, "%d,", static_cast<int>(static_cast<signed char>(text[i])));
    }
    std::fputs("\n};\n\n", file);
    std::fclose(file);
}
