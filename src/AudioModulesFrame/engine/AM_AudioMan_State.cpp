// The engine's state: the state handler's preset text as the host's opaque chunk, the two-step transfer
// for hosts that ask for the size first, preset names and folders, preset files by type, and the MIDI
// program list that program changes choose from without reading files.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_Exception.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "AudioModulesFrame/engine/AM_ParamKeyWords.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

std::unique_ptr<KeyWordMan> AM_AudioMan::createScriptKeyWords() {
    return std::make_unique<ParamKeyWords>(*this);
}

namespace {

constexpr const char* kPresetExtensions = "h2p,aupreset,vstpreset,fxp,fxb,nksf,nksfx";
constexpr std::size_t kFxpHeaderBytes = 60; // the standard header of a VST program chunk file
constexpr std::size_t kMaxTextParameter = 255;

std::atomic<const AM_IPresetFiles*> presetFiles{nullptr};

// The file types loadPreset knows, by their exact extension.
enum class PresetType { Text, ProgramChunk, Nks, Unknown };

PresetType presetTypeOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    if (extension == ".h2p") return PresetType::Text;
    if (extension == ".fxp") return PresetType::ProgramChunk;
    if (extension == ".nksf" || extension == ".nksfx") return PresetType::Nks;
    return PresetType::Unknown;
}

// Every state text names its product in a "#AM=" line; bytes without one are no preset of any product, and
// a file that holds none must leave the instance as it was.
bool isStateText(std::string_view state) {
    return state.rfind("#AM=", 0) == 0 || state.find("\n#AM=") != std::string_view::npos;
}

// `text` less a trailing preset extension, at most `limit` characters.
std::string withoutPresetExtension(const std::string& text, std::size_t limit) {
    std::string name = text.substr(0, std::min(text.size(), kMaxTextParameter));
    name.push_back('\0');
    AM_STD::stripExtension(name.data(), kPresetExtensions);
    name.resize(std::min(std::strlen(name.c_str()), limit));
    return name;
}

uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The program chunk of a VST program file: a 60-byte header of big-endian fields (magic "CcnK", the size of
// the rest, kind "FPCh", format version, plug-in id, plug-in version, program count, 28 bytes of name, the
// chunk size) and the chunk. Throws AM_Exception with the reason for a header that does not fit the file.
std::string programChunkOf(const std::string& file) {
    constexpr std::size_t kSizeField = 4;
    constexpr std::size_t kKindField = 8;
    constexpr std::size_t kVersionField = 12;
    constexpr std::size_t kChunkSizeField = 56;
    constexpr std::size_t kSizedFrom = 8;
    if (file.size() <= kFxpHeaderBytes)
        throw AM_Exception(fmt::format("File too short for an fxp preset ({} bytes, the header alone is {})",
                                       file.size(), kFxpHeaderBytes));
    if (file.compare(0, 4, "CcnK") != 0)
        throw AM_Exception("Not an fxp preset (it does not begin with \"CcnK\")");
    if (file.compare(kKindField, 4, "FPCh") != 0)
        throw AM_Exception("Not an fxp preset with a program chunk (its kind is not \"FPCh\")");
    const uint32_t version = bigEndian32(file, kVersionField);
    if (version != 1 && version != 2)
        throw AM_Exception(fmt::format("Unknown fxp format version {} (1 and 2 are known)", version));
    const uint64_t announced = bigEndian32(file, kSizeField);
    if (announced > file.size() - kSizedFrom)
        throw AM_Exception(fmt::format("Broken fxp preset (its header announces {} bytes, the file holds {})",
                                       announced + kSizedFrom, file.size()));
    const uint64_t chunk = bigEndian32(file, kChunkSizeField);
    if (chunk == 0 || chunk > file.size() - kFxpHeaderBytes)
        throw AM_Exception(fmt::format("Broken fxp preset (its program chunk of {} bytes does not fit the {} "
                                       "bytes after the header)",
                                       chunk, file.size() - kFxpHeaderBytes));
    return file.substr(kFxpHeaderBytes, static_cast<std::size_t>(chunk));
}

// What every preset's state must be, whatever file held it; throws AM_Exception with the reason.
void checkPresetState(std::string_view state) {
    if (state.size() > kMaxPresetFileBytes)
        throw AM_Exception(fmt::format("Preset larger than {} bytes", kMaxPresetFileBytes));
    if (!isStateText(state)) throw AM_Exception("Not a preset (it has no \"#AM=\" line)");
}

void copyText(const std::string& text, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The state chunk

const char* AM_AudioMan::getStateInfo(int32_t* size, int32_t flag, const char* firstLine) {
    const std::lock_guard<std::recursive_mutex> guard(stateMutex);
    if (rendering.load()) AM_STD::debugPrint("ALERT getStateInfo INTERRUPTS RENDER");
    if (stateHandler == nullptr) {
        *size = 0;
        return nullptr;
    }
    return stateHandler->getStateInfo(size, flag, firstLine);
}

std::string AM_AudioMan::copyStateInfo(int32_t flag, const char* firstLine) {
    const std::lock_guard<std::recursive_mutex> guard(stateMutex);
    int32_t size = 0;
    const char* text = getStateInfo(&size, flag, firstLine);
    return text != nullptr && size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

void AM_AudioMan::setStateInfo(const char* data, int32_t length, int32_t mode) {
    const std::lock_guard<std::recursive_mutex> guard(stateMutex);
    if (stateHandler == nullptr || data == nullptr || length <= 0) return;
    mutePresetFade();
    if (loadingState.fetch_add(1) != 0) AM_STD::debugPrint("ALERT: setStateInfo interrupts setStateInfo");
    if (rendering.load()) AM_STD::debugPrint("ALERT PRESET INTERRUPTS RENDER");
    // The reader stops at a zero byte or after `length` bytes; the copy gives it the terminator the host's
    // chunk does not carry.
    const std::string text(data, static_cast<size_t>(length));
    stateHandler->setStateInfo(text.c_str(), length, mode);
    loadingState.fetch_sub(1);
    releasePresetFade();
}

int32_t AM_AudioMan::prepareStateInfo(const char* firstLine) {
    const std::lock_guard<std::recursive_mutex> guard(stateMutex);
    if (stateInfoCachePhase != 0) AM_STD::debugPrint("stateInfoCachePhase not 0 during prepare");
    const std::string text = copyStateInfo(1, firstLine);
    stateInfoCache.assign(text.begin(), text.end());
    stateInfoCache.push_back('\0');
    stateInfoCachePhase = 1;
    return static_cast<int32_t>(text.size());
}

const char* AM_AudioMan::fetchStateInfo(int32_t* size) {
    const std::lock_guard<std::recursive_mutex> guard(stateMutex);
    if (stateInfoCachePhase != 1) AM_STD::debugPrint("stateInfoCachePhase not 1 during fetch");
    if (stateInfoCachePhase != 1 || stateInfoCache.size() <= 1) {
        // A second fetch must not hand out the text again as if it were fresh.
        AM_STD::debugPrint("stateInfoCache was empty during fetchStateInfo");
        *size = 0;
        return nullptr;
    }
    *size = static_cast<int32_t>(stateInfoCache.size() - 1);
    stateInfoCachePhase = 0;
    return stateInfoCache.data();
}

void AM_AudioMan::reloadState() {
    const std::lock_guard<std::recursive_mutex> guard(stateMutex);
    const std::string copy = copyStateInfo(0, nullptr);
    if (!copy.empty()) setStateInfo(copy.data(), static_cast<int32_t>(copy.size()), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Preset name and folder

// The text of a "PCore" text parameter, bounded by its cell; empty when it is missing.
std::string AM_AudioMan::coreText(const char* parameterName) {
    const ParamInfo* info = findParameter("PCore", parameterName);
    if (info == nullptr) return {};
    const auto* cell = static_cast<const char*>(getParameterValueComplex(info->ParamID));
    if (cell == nullptr) return {};
    return std::string(cell, strnlen(cell, static_cast<std::size_t>(std::max(info->maxValue, 0.0f))));
}

// Sets a "PCore" text parameter to `text`, cut so that the cell keeps its terminating zero.
void AM_AudioMan::setCoreText(const char* parameterName, const std::string& text) {
    const ParamInfo* info = findParameter("PCore", parameterName);
    if (info == nullptr || info->maxValue < 1.0f) return;
    const auto cellSize = static_cast<std::size_t>(info->maxValue);
    std::string cell = text.substr(0, std::min(text.size(), cellSize - 1));
    cell.resize(cellSize, '\0');
    setParameterValueComplex(info->ParamID, cell.data(), static_cast<uint32_t>(cellSize));
}

void AM_AudioMan::getPresetName(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0 || findParameter("PCore", "PFile") == nullptr) return;
    const std::string name = withoutPresetExtension(coreText("PFile"), static_cast<std::size_t>(size - 1));
    const bool unnamed = name.empty() || name.starts_with("..") || (name.size() < 3 && name[0] == '.');
    copyText(unnamed ? "initialize" : name, buffer, size);
}

void AM_AudioMan::setPresetName(const char* name) {
    if (name == nullptr) return;
    setCoreText("PFile", withoutPresetExtension(name, kMaxTextParameter));
}

void AM_AudioMan::getPresetFolder(char* buffer, int32_t size) {
    if (findParameter("PCore", "PFold") == nullptr) return;
    copyText(coreText("PFold"), buffer, size);
}

// ---------------------------------------------------------------------------------------------------------
// Preset files

void AM_AudioMan::setPresetFiles(const AM_IPresetFiles* files) {
    presetFiles.store(files);
}

const AM_IPresetFiles* AM_AudioMan::getPresetFiles() {
    return presetFiles.load();
}

// The state text a preset file holds, by the file's type; throws AM_Exception with the reason.
std::string AM_AudioMan::presetStateOf(const std::filesystem::path& path) {
    const AM_IPresetFiles* files = presetFiles.load();
    if (files == nullptr) throw AM_Exception("No preset file reader is installed");
    const PresetType type = presetTypeOf(path);
    if (type == PresetType::Unknown) throw AM_Exception("Not a preset file type (.h2p, .fxp, .nksf, .nksfx)");
    std::string state;
    if (type == PresetType::Nks) {
        state = files->readNksState(path, pluginID);
    } else {
        state = files->readFile(path);
        if (type == PresetType::ProgramChunk) state = programChunkOf(state);
    }
    checkPresetState(state);
    return state;
}

bool AM_AudioMan::loadPreset(const std::filesystem::path& path, std::string* failure) {
    AM_STD::debugPrint(fmt::format("void AM_AudioMan::loadPreset({})", path.string()).c_str());
    std::string state;
    try {
        state = presetStateOf(path);
    } catch (const std::exception& error) {
        AM_STD::debugPrint(
            fmt::format("ERROR: Could not load preset at '{}' - {}", path.string(), error.what()).c_str());
        if (failure != nullptr) *failure = error.what();
        return false;
    }
    setStateInfo(state.data(), static_cast<int32_t>(state.size()), 0);
    return true;
}

bool AM_AudioMan::loadPresetState(std::string_view state, std::string* failure) {
    try {
        checkPresetState(state);
    } catch (const std::exception& error) {
        if (failure != nullptr) *failure = error.what();
        return false;
    }
    // The state parser is handed a terminated copy, as it is given a file's state.
    const std::string text(state);
    setStateInfo(text.data(), static_cast<int32_t>(text.size()), 0);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// MIDI programs

void AM_AudioMan::createMidiPrograms() {
    AM_STD::debugPrint("void AM_AudioMan::createMidiPrograms()");
    const std::lock_guard<std::recursive_mutex> guard(stateMutex);
    const AM_IPresetFiles* files = presetFiles.load();
    if (!hasInstanceRecord() || files == nullptr) return;
    const std::string saved = copyStateInfo(0, nullptr);

    auto programs = std::make_unique<AM_MidiProgramList>();
    if (const std::optional<std::filesystem::path> folder = files->findMidiProgramsFolder(description)) {
        const std::vector<std::filesystem::path> entries = files->listFolder(*folder);
        std::error_code error;
        if (entries.size() > 1 || (entries.size() == 1 && std::filesystem::is_directory(entries[0], error))) {
            createMidiBank(entries, 0, *programs);
            int32_t bank = 1;
            for (const std::filesystem::path& entry : entries)
                if (std::filesystem::is_directory(entry, error))
                    createMidiBank(files->listFolder(entry), bank++, *programs);
        }
    }
    midiProgramShelf(instanceSlot).publish(std::move(programs));
    if (!saved.empty()) setStateInfo(saved.data(), static_cast<int32_t>(saved.size()), 0);
}

void AM_AudioMan::createMidiBank(const std::vector<std::filesystem::path>& entries, int32_t bank,
                                 AM_MidiProgramList& programs) {
    AM_STD::debugPrint("void AM_AudioMan::createMidiBank()");
    int32_t program = 0;
    for (const std::filesystem::path& entry : entries) {
        std::error_code error;
        if (std::filesystem::is_directory(entry, error)) continue;
        const std::string extension = entry.extension().string();
        if (extension != ".h2p" && extension != ".fxp") continue;
        // A file that does not load is no program: its number goes to the next file that does.
        if (addMidiProgram(entry, bank, program, programs)) ++program;
    }
}

// Loads `file` and appends its binary state as program `program` of `bank`; false when it did not load.
bool AM_AudioMan::addMidiProgram(const std::filesystem::path& file, int32_t bank, int32_t program,
                                 AM_MidiProgramList& programs) {
    if (!loadPreset(file)) return false;
    const std::string folder = file.parent_path().string();
    setCoreText("PFold", folder);
    setCoreText("DFold", folder);
    const std::string label = fmt::format("{}:{} {}", bank, program, file.stem().string());
    setPresetName(label.c_str());
    const std::string name = withoutPresetExtension(label, AM_MidiProgram::kNameSize - 1);
    int32_t size = 0;
    const uint8_t* state = stateHandler != nullptr ? stateHandler->getBinaryState(&size) : nullptr;
    if (state == nullptr || size <= 0) return true;
    AM_MidiProgram& record = programs.emplace_back();
    record.path = file;
    std::memcpy(record.name, name.data(), name.size());
    record.bank = bank;
    record.program = program;
    record.binaryState.assign(state, state + size);
    return true;
}

bool AM_AudioMan::setMidiProgram(int32_t program) {
    return setMidiProgram(program, nullptr);
}

bool AM_AudioMan::setMidiProgram(int32_t program, char* outName) {
    AM_STD::debugPrint("AM_AudioMan::setMidiProgram( int inProgram, char* outText )");
    midiActivity = 1.0f;
    if (!hasInstanceRecord()) return false;
    // A program change without a bank select before it means the first bank.
    const int32_t bank = std::max(midiBank.load(), 0);
    const AM_MidiProgramShelf::Reader reader(midiProgramShelf(instanceSlot));
    if (reader.get() == nullptr) return false;
    for (const AM_MidiProgram& record : *reader.get()) {
        if (record.bank != bank || record.program != program) continue;
        return runMidiProgram(record, outName);
    }
    return false;
}

bool AM_AudioMan::getMidiProgramName(int32_t program, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0 || !hasInstanceRecord()) return false;
    const int32_t bank = std::max(midiBank.load(), 0);
    const AM_MidiProgramShelf::Reader reader(midiProgramShelf(instanceSlot));
    if (reader.get() == nullptr) return false;
    for (const AM_MidiProgram& record : *reader.get()) {
        if (record.bank != bank || record.program != program) continue;
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", record.name);
        return true;
    }
    return false;
}

// Applies a program's binary state between a mute and a fade-in. While a state transfer on another thread
// uses the state handler the program change gives way rather than wait (the audio thread never waits) and
// reports false.
bool AM_AudioMan::runMidiProgram(const AM_MidiProgram& program, char* outName) {
    if (stateHandler == nullptr) return false;
    std::unique_lock<std::recursive_mutex> guard(stateMutex, std::try_to_lock);
    if (!guard.owns_lock()) {
        AM_STD::debugPrintf("ALERT: program change to '%s' during a state transfer is dropped", program.name);
        return false;
    }
    if (outName != nullptr) std::memcpy(outName, program.name, sizeof program.name);
    mutePresetFade();
    stateHandler->setBinaryState(program.binaryState.data(),
                                 static_cast<int32_t>(program.binaryState.size()));
    releasePresetFade();
    return true;
}
