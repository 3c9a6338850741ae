#include "AM_VST/common/AM_VST_base.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "AM_VST/common/AM_VST_Editor.h"
#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_EngineMessage.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "platform/posix/ModulePath.h"
#include "product/Wendelgram_AudioMan.h"

namespace {

constexpr double kProjectLoadSeconds = 2.0;
constexpr uint64_t kProjectLoadProcessCalls = 2;
constexpr int kHostNameSize = 256;
constexpr std::size_t kChunkHeaderMinimum = 8;
constexpr char kProgramPrefix[] = "#pgm=";
constexpr std::size_t kMaxChunkProgramName = 255;
constexpr int kShortProgramName = 20; // characters a long program name keeps before "..."

// Set by the first chunk that counts as a project load; every later instance of the process then marks
// its chunks as coming from the project too.
std::atomic<bool> songLoaded{false};

int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int32_t arrangementTypeFor(int32_t channels) {
    static constexpr int32_t kTypes[] = {vst2::kArrangementMono,    vst2::kArrangementStereo,
                                         vst2::kArrangement30Music, vst2::kArrangement40Music,
                                         vst2::kArrangement50,      vst2::kArrangement51,
                                         vst2::kArrangement70Music, vst2::kArrangement71Music};
    if (channels >= 1 && channels <= 8) return kTypes[channels - 1];
    if (channels <= 11) return vst2::kArrangement81Music;
    return vst2::kArrangement102;
}

// Copies `text` into a host buffer of `capacity` bytes, cut to fit, always zero-terminated.
void copyToHost(char* target, std::string_view text, int capacity) {
    if (target == nullptr || capacity <= 0) return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Speaker arrangements

void AM_VST_SpeakerArrangement::allocate(int32_t channels) {
    const std::size_t extra = channels > 8 ? static_cast<std::size_t>(channels - 8) : 0;
    const std::size_t bytes = sizeof(VstSpeakerArrangement) + extra * sizeof(VstSpeakerProperties);
    words.assign((bytes + sizeof(uint32_t) - 1) / sizeof(uint32_t), 0);
}

void AM_VST_SpeakerArrangement::make(int32_t type, int32_t channels) {
    allocate(channels);
    get()->type = type;
    get()->numChannels = channels;
}

void AM_VST_SpeakerArrangement::copyFrom(const VstSpeakerArrangement& host) {
    const int32_t channels = std::max(host.numChannels, 0);
    allocate(channels);
    std::memcpy(words.data(), &host,
                offsetof(VstSpeakerArrangement, speakers) +
                    static_cast<std::size_t>(channels) * sizeof(VstSpeakerProperties));
    get()->numChannels = channels;
}

// ---------------------------------------------------------------------------------------------------------
// Construction

AM_VST_base::AM_VST_base(VstHostCallback host, uint32_t pluginID) : hostCallback(host) {
    effect.magic = vst2::kEffectMagic;
    effect.object = this;
    effect.numPrograms = 1;
    effect.numParams = 1;
    effect.version = 1;
    effect.ioRatio = 1.0f;
    effect.dispatcher = &dispatchEntry;
    effect.process = &processEntry;
    effect.processReplacing = &processReplacingEntry;
    effect.setParameter = &setParameterEntry;
    effect.getParameter = &getParameterEntry;

    const auto module = platform::modulePath();
    if (module) {
        libraryFileName = module->filename().string();
        AM_STD::debugPrintf("library folder %s, file %s", module->parent_path().string(), libraryFileName);
    } else {
        AM_STD::debugPrint("Error! could not get location of the library. This might cause problems when "
                           "trying to load the GUI!");
    }
    const bool forceStereo = libraryFileName.find("_2io") != std::string::npos;
    if (forceStereo) AM_STD::debugPrint("Force Stereo");

    AM_STD::debugPrintf("preset=%s", programName);
    AM_STD::debugPrintf("Setting plugin's unique ID to %d", static_cast<int32_t>(pluginID));
    effect.uniqueID = static_cast<int32_t>(pluginID);

    engine = std::make_unique<Wendelgram_AudioMan>(pluginID);
    // Before engage, which starts the idle timer: the timer's first tick may already report.
    engine->setHostCallback(
        [](int32_t code, int32_t value, void* user) {
            static_cast<AM_VST_base*>(user)->engineCallback(code, value);
            return 0;
        },
        this);
    if (callHost(vst2::audioMasterGetCurrentProcessLevel) > 0) {
        engine->setRenderMode(0);
    } else {
        AM_STD::debugPrint("AM_VST_base getCurrentProcessLevel() < 1");
        engine->setRenderMode(-1);
    }
    readHostName();
    hostQuirks = AM_VST_HostQuirks::of(engine->getHostName());
    if (hostQuirks.has(AM_VST_HostQuirk::StandAlone)) engine->setStandAloneHost(0);
    engine->setPluginAPI("VST2");
    engine->engage();

    effect.numParams = engine->getNumParameters(true);
    setUpBusLayout(forceStereo);
    effect.flags = vst2::kFlagCanReplacing | vst2::kFlagProgramChunks | vst2::kFlagHasEditor;
    editor = std::make_unique<AM_VST_Editor>(*this);

    AM_STD::debugPrint("AM_VST_base::suspend ()");
    AM_STD::debugPrint("done AM_VST_base::suspend ()");
    creationMilliseconds = nowMilliseconds();
}

AM_VST_base::~AM_VST_base() {
    AM_STD::debugPrint("AM_VST_base::~AM_VST_base ()");
    editor.reset();
    engine->shutdown();
    engine.reset();
    AM_STD::debugPrintf("done AM_VST_base::~AM_VST_base () %s", "Wendelgram");
}

void AM_VST_base::readHostName() {
    // The host writes up to its documented 64 bytes; the buffer leaves room and a zero behind them.
    char name[kHostNameSize] = {};
    if (callHost(vst2::audioMasterGetProductString, 0, 0, name) != 0 && name[0] != '\0') {
        name[vst2::kMaxProductStringLength - 1] = '\0';
        engine->setHostName(name);
        return;
    }
    const auto executable = platform::executablePath();
    if (!executable) return;
    std::string stem = executable->filename().string();
    if (const auto exe = stem.find(".exe"); exe != std::string::npos) stem.resize(exe);
    engine->setHostName(stem.substr(0, 255).c_str());
}

// One stereo input bus and one stereo output bus make 2 in and 2 out; other products take their channel
// counts per bus. Arrangements exist only for the layouts a VST 2.4 host can be told about.
void AM_VST_base::setUpBusLayout(bool forceStereo) {
    const ProcessDescription& description = *engine->getProcessDescription();
    const int32_t inputBusses = description.inputBusses;
    const int32_t outputBusses = description.outputBusses;
    const int32_t c = description.channelsPerBus;
    AM_STD::debugPrintf("ProcessDescription->inputBusses = %d", inputBusses);
    if (forceStereo || c == 2) {
        effect.numInputs = inputBusses * 2;
        effect.numOutputs = outputBusses * 2;
        if (inputBusses > 0) inputArrangement.make(vst2::kArrangementStereo, inputBusses * 2);
        outputArrangement.make(vst2::kArrangementStereo, 2);
    } else if (c >= 0 && c <= 2) {
        effect.numInputs = inputBusses * c;
        effect.numOutputs = outputBusses * c;
        inputArrangement.make(vst2::kArrangementStereo, inputBusses * 2);
        outputArrangement.make(vst2::kArrangementStereo, 2);
    } else if (c == 6 || c == 8) {
        effect.numInputs = inputBusses * c;
        effect.numOutputs = outputBusses * c;
        inputArrangement.make(vst2::kArrangement51, c * inputBusses);
        outputArrangement.make(vst2::kArrangement51, c);
    } else {
        effect.numInputs = inputBusses * c;
        effect.numOutputs = outputBusses * c;
        AM_STD::debugPrint("WRONG NUMBER OF CHANNELS - FLEASE PIX!");
    }
    inputChannels = inputArrangement.channels();
    outputChannels = outputArrangement.channels();
    // The idle timer may publish a new latency meanwhile.
    const int32_t latency = std::atomic_ref<int32_t>(engine->getProcessDescription()->latency).load();
    std::atomic_ref<int32_t>(effect.initialDelay).store(latency);
    AM_STD::debugPrintf("LATENCY %s:%d", description.productName, latency);
}

intptr_t AM_VST_base::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (hostCallback == nullptr) return 0;
    return hostCallback(&effect, opcode, index, value, ptr, opt);
}

bool AM_VST_base::hostCanDo(const char* text) {
    return callHost(vst2::audioMasterCanDo, 0, 0, const_cast<char*>(text)) == 1;
}

// ---------------------------------------------------------------------------------------------------------
// Life cycle

void AM_VST_base::suspend() {
    AM_STD::debugPrint("AM_VST_base::suspend ()");
    recheckProcessLevel = true;
    AM_STD::debugPrint("done AM_VST_base::suspend ()");
}

void AM_VST_base::resume() {
    callHost(vst2::audioMasterWantMidi, 0, 1);
    AM_STD::debugPrint("AM_VST_base::resume ()");
    engine->reset();
    recheckProcessLevel = true;
    AM_STD::debugPrint("done AM_VST_base::resume ()");
}

void AM_VST_base::setSampleRate(float rate) {
    if (!storeSampleRateSingle(*engine->getRenderContext(), rate)) return;
    engine->reset();
}

int32_t AM_VST_base::startProcess() {
    recheckProcessLevel = true;
    return 1;
}

int32_t AM_VST_base::stopProcess() {
    recheckProcessLevel = true;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

int32_t AM_VST_base::internalIndexOf(int32_t index) {
    if (index >= kInternalIndexOffset) return index - kInternalIndexOffset;
    return engine->getInternalParameterIndex(index);
}

ParamInfo* AM_VST_base::paramInfoOf(int32_t index) {
    if (index < 0) return nullptr;
    if (index >= kInternalIndexOffset) return engine->getParameterInfo(index - kInternalIndexOffset, false);
    if (index >= effect.numParams) return nullptr;
    return engine->getParameterInfo(index, true);
}

void AM_VST_base::setParameter(int32_t index, float normalized) {
    ParamInfo* info = paramInfoOf(index);
    if (info == nullptr) return;
    engine->setParameterValue(info->ParamID, info->toPlain(normalized), false);
}

float AM_VST_base::getParameter(int32_t index) {
    ParamInfo* info = paramInfoOf(index);
    if (info == nullptr) return 0.0f;
    return static_cast<float>(info->toNormalized(engine->getParameterValue(info->ParamID, false)));
}

void AM_VST_base::getParameterName(int32_t index, char* text) {
    ParamInfo* info = paramInfoOf(index);
    if (info == nullptr) return;
    const ModuleInfo* module = engine->getModuleInfo(info->moduleIndex);
    const char* moduleName = module != nullptr ? module->shortName : "";
    std::string name = fmt::format("{}: {}", moduleName, info->longName);
    if (name.size() > 23) name = fmt::format("{}: {}", moduleName, info->shortName);
    copyToHost(text, name, vst2::kMaxParameterTextLength);
}

void AM_VST_base::getParameterDisplay(int32_t index, char* text) {
    ParamInfo* info = paramInfoOf(index);
    if (info == nullptr) return;
    const float value = engine->getParameterValue(info->ParamID, false);
    if (info->isStepped()) {
        const AM_Name32* list = nullptr;
        const int32_t count = engine->getParameterValueStrings(info->ParamID, &list, false);
        const auto entry = static_cast<int32_t>(value - info->minValue);
        if (list != nullptr && entry >= 0 && entry < count) {
            copyToHost(text, list[entry].text, vst2::kMaxParameterTextLength);
            return;
        }
    }
    copyToHost(text, fmt::format("{:.2f}", value), vst2::kMaxParameterTextLength);
}

void AM_VST_base::getParameterLabel(int32_t index, char* text) {
    ParamInfo* info = paramInfoOf(index);
    if (info == nullptr) {
        AM_STD::debugPrint("Warning: AM_VST_base::getParameterLabel paramInfo is null. That's unexpected!");
        copyToHost(text, "unit", vst2::kMaxParameterTextLength);
        return;
    }
    copyToHost(text, info->hostUnitLabel(), vst2::kMaxParameterTextLength);
}

// ---------------------------------------------------------------------------------------------------------
// Programs

// Names of 24 characters or more show their first 20 and "...".
void AM_VST_base::getProgramName(char* text) {
    takeEnginePresetName();
    std::string name = programName;
    if (name.size() >= static_cast<std::size_t>(vst2::kMaxProgramNameLength))
        name = name.substr(0, kShortProgramName) + "...";
    if (hostQuirks.has(AM_VST_HostQuirk::NoByteABInProgramNames))
        std::replace(name.begin(), name.end(), '\xAB', '_');
    copyToHost(text, name, vst2::kMaxProgramNameLength);
}

void AM_VST_base::setProgramName(const char* name) {
    if (name == nullptr || std::strncmp(name, programName, kProgramNameSize - 1) == 0) return;
    setProgramNameInside(name);
}

void AM_VST_base::setProgramNameInside(const char* name) {
    copyToHost(programName, name, kProgramNameSize);
    requestHostCalls(kHostCallUpdateDisplay);
}

bool AM_VST_base::getProgramNameIndexed(int32_t, int32_t, char* text) {
    getProgramName(text);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Chunks

int32_t AM_VST_base::getChunk(void** data, bool isPreset) {
    if (isPreset) {
        chunk = engine->copyStateInfo(0, nullptr);
    } else {
        char shown[vst2::kMaxProgramNameLength] = {};
        getProgramName(shown);
        const std::string prefix = std::string(kProgramPrefix) + shown;
        chunk = engine->copyStateInfo(1, prefix.c_str());
    }
    if (chunk.empty()) return 0;
    *data = chunk.data();
    return static_cast<int32_t>(chunk.size());
}

double AM_VST_base::secondsSinceCreation() const {
    return static_cast<double>(nowMilliseconds() - creationMilliseconds) / 1000.0;
}

// A chunk that arrives within two seconds of creation and before the second processing call comes from a
// project the host is opening; for a host that opens projects slowly the clock does not count.
bool AM_VST_base::isProjectLoad(double seconds) const {
    if (hostQuirks.has(AM_VST_HostQuirk::SlowProjectLoad)) seconds = 0.0;
    return seconds < kProjectLoadSeconds && processCalls.load() < kProjectLoadProcessCalls;
}

int32_t AM_VST_base::setChunk(const void* data, int32_t size, bool isPreset) {
    if (data == nullptr || size <= static_cast<int32_t>(kChunkHeaderMinimum)) return 1;
    const double seconds = secondsSinceCreation();
    int32_t inSong = 0;
    if (isProjectLoad(seconds)) {
        songLoaded = true;
        engine->getProcessDescription()->projectLoad = 1;
        inSong = 1;
    } else if (songLoaded) {
        engine->getProcessDescription()->projectLoad = 1;
    }

    const auto* text = static_cast<const char*>(data);
    const auto length = static_cast<std::size_t>(size);
    if (length > sizeof kProgramPrefix - 1 &&
        std::memcmp(text, kProgramPrefix, sizeof kProgramPrefix - 1) == 0) {
        const std::size_t start = sizeof kProgramPrefix - 1;
        const std::size_t limit = std::min(length, start + kMaxChunkProgramName);
        std::size_t end = start;
        while (end < limit && text[end] != '\n' && text[end] != '\0')
            ++end;
        setProgramName(std::string(text + start, end - start).c_str());
        requestHostCalls(kHostCallUpdateDisplay);
    }
    // A bank chunk is the host's own state of the instance (a project, its undo, its compare slots): it
    // comes back whole, instance settings and locks included, so that every value the host reads back is
    // the one it saved. A program chunk is a preset the host loads into a running instance: it leaves them
    // as they are, unless it opens the project.
    engine->setStateInfo(text, size, isPreset ? inSong : 1);
    // The state names its preset: an open editor shows it (a closed one shows it when it opens).
    editor->stateRestored();
    engine->sendMessage(0, kMessageChunkLoaded, static_cast<int32_t>(seconds), nullptr);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Pins and speakers

bool AM_VST_base::fillPin(int32_t index, VstPinProperties* properties, bool input) {
    const ProcessDescription& description = *engine->getProcessDescription();
    const int32_t c = description.channelsPerBus;
    const int32_t busses = input ? description.inputBusses : description.outputBusses;
    if (index < 0 || index >= busses * c) return false;
    if (properties == nullptr) return true;
    const char* product = description.productName;
    std::string label;
    if (input && description.inputBusses == 2 && description.outputBusses == 1 && index == 2)
        label = fmt::format("{} External Sidechain", product);
    else
        label = input ? fmt::format("{}-In{}", product, index) : fmt::format("{}-Out{}", product, index + 1);
    copyToHost(properties->label, label, vst2::kMaxLabelLength);
    const std::string shortLabel =
        std::string(product).substr(0, 6) + static_cast<char>((input ? '0' : '1') + index);
    copyToHost(properties->shortLabel, shortLabel, vst2::kMaxShortLabelLength);
    properties->flags = vst2::kPinIsActive | (c != 1 ? vst2::kPinIsStereo : 0);
    return true;
}

bool AM_VST_base::getInputProperties(int32_t index, VstPinProperties* properties) {
    return fillPin(index, properties, true);
}

bool AM_VST_base::getOutputProperties(int32_t index, VstPinProperties* properties) {
    return fillPin(index, properties, false);
}

bool AM_VST_base::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
    if (input != nullptr) *input = inputArrangement.exists() ? inputArrangement.get() : nullptr;
    if (output != nullptr) *output = outputArrangement.exists() ? outputArrangement.get() : nullptr;
    surroundAware = true;
    return true;
}

// A host arrangement with more channels than the effect has is refused: the effect keeps one of its own
// channel count instead.
bool AM_VST_base::matchArrangement(const VstSpeakerArrangement* host, AM_VST_SpeakerArrangement& own,
                                   int32_t limit) {
    if (host->numChannels > limit) {
        own.make(arrangementTypeFor(limit), limit);
        return false;
    }
    own.copyFrom(*host);
    return true;
}

bool AM_VST_base::setSpeakerArrangement(const VstSpeakerArrangement* input,
                                        const VstSpeakerArrangement* output) {
    if (input == nullptr || output == nullptr) return false;
    surroundAware = true;
    const ProcessDescription& description = *engine->getProcessDescription();
    const int32_t c = description.channelsPerBus;
    AM_STD::debugPrintf("AM_VST_base::setSpeakerArrangement, pluginInput->numChannels = %d, "
                        "ProcessDescription->channelsPerBus * ProcessDescription->inputBusses = %d",
                        input->numChannels, c * description.inputBusses);
    bool result = matchArrangement(input, inputArrangement, c * description.inputBusses);
    result = matchArrangement(output, outputArrangement, c) && result;
    inputChannels = inputArrangement.channels();
    outputChannels = outputArrangement.channels();
    AM_STD::debugPrintf(
        "resulting in SpeakerArrangement plugInput->numChannels %d - plugOutput->numChannels %d",
        inputArrangement.channels(), outputArrangement.channels());
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Names and capabilities

bool AM_VST_base::getEffectName(char* text) {
    copyToHost(text, engine->getProcessDescription()->productName, vst2::kMaxEffectNameLength);
    return true;
}

bool AM_VST_base::getVendorString(char* text) {
    AM_STD::debugPrint("AM_VST_base::getVendorString (char* text)");
    copyToHost(text, engine->getProcessDescription()->makerName, vst2::kMaxVendorStringLength);
    AM_STD::debugPrint("/ AM_VST_base::getVendorString (char* text)");
    return true;
}

// The product string is the engine's display name, "Wendelgram 1.0.1".
bool AM_VST_base::getProductString(char* text) {
    copyToHost(text, engine->getProcessDescription()->displayName, vst2::kMaxProductStringLength);
    return true;
}

int32_t AM_VST_base::getVendorVersion() {
    return Wendelgram_AudioMan::kVersionMajor << 16 | Wendelgram_AudioMan::kVersionMinor << 8 |
           Wendelgram_AudioMan::kVersionRevision;
}

int32_t AM_VST_base::canDo(const char* text) {
    static constexpr const char* kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                                             "2in2out",          "plugAsChannelInsert", "plugAsSend"};
    if (text == nullptr) return 0;
    for (const char* entry : kCanDo)
        if (std::strcmp(text, entry) == 0) return 1;
    return 0;
}

intptr_t AM_VST_base::vendorSpecific(int32_t, intptr_t, void*, float) {
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Engine callback

// Code 1 (a parameter changed inside the engine) needs nothing here: the host reads values when it needs
// them, and the host is not told of changes the engine makes itself. The others come from the idle timer
// or the audio thread: they are collected for the host's user-interface thread.
void AM_VST_base::engineCallback(int32_t code, int32_t value) {
    switch (code) {
    case kHostCallbackAllValuesChanged:
        requestHostCalls(kHostCallProgramName);
        break;
    case kHostCallbackLatencyChanged:
        // The record is the effect's own: hosts that read it without waiting for the call see it at once.
        std::atomic_ref<int32_t>(effect.initialDelay).store(value);
        requestHostCalls(kHostCallIoChanged);
        break;
    case kEngineCallbackKeyValues:
        pendingKeyValue.store(value, std::memory_order_relaxed);
        requestHostCalls(kHostCallKeyValues);
        break;
    case kEngineCallbackControllerAssignments:
        requestHostCalls(kHostCallControllerAssignments);
        break;
    case kEngineCallbackKeyStates:
        requestHostCalls(kHostCallKeyStates);
        break;
    default:
        break;
    }
}

void AM_VST_base::deliverHostCalls() {
    if (!onHostUiThread()) return;
    // A sound-set install whose editor closed is finished here when no editor is left to tick.
    AM_ArchiveReceiver::finishOrphanedTasks();
    const uint32_t bits = pendingHostCalls.exchange(0, std::memory_order_acq_rel);
    if (bits != 0) makeHostCalls(bits);
    // Taking the program name asks for a display update of its own.
    if (const uint32_t more = pendingHostCalls.exchange(0, std::memory_order_acq_rel)) makeHostCalls(more);
}

// The preset the engine names becomes the program name as soon as the host asks for either, not only when
// the host next calls on its user-interface thread: a host that runs the editor on a thread of its own
// (Ardour) takes the chunk on its user-interface thread before anything there could deliver the name, and
// that chunk must name the preset the editor loaded.
void AM_VST_base::takeEnginePresetName() {
    const uint32_t taken = pendingHostCalls.fetch_and(~kHostCallProgramName, std::memory_order_acq_rel);
    if ((taken & kHostCallProgramName) != 0) adoptEnginePresetName();
}

void AM_VST_base::adoptEnginePresetName() {
    char name[kProgramNameSize] = {};
    engine->getPresetName(name, kProgramNameSize);
    if (name[0] != '\0') setProgramName(name);
}

void AM_VST_base::makeHostCalls(uint32_t bits) {
    if ((bits & kHostCallProgramName) != 0) adoptEnginePresetName();
    if ((bits & kHostCallIoChanged) != 0) {
        const ProcessDescription& description = *engine->getProcessDescription();
        const int32_t latency = std::atomic_ref<int32_t>(engine->getProcessDescription()->latency).load();
        AM_STD::debugPrintf("%s VST telling %s about %d samples latency", description.productName,
                            engine->getHostName(), latency);
        std::atomic_ref<int32_t>(effect.initialDelay).store(latency);
        callHost(vst2::audioMasterIOChanged);
    }
    if ((bits & kHostCallUpdateDisplay) != 0) callHost(vst2::audioMasterUpdateDisplay);
}

int32_t AM_VST_base::getTailSize() {
    const double seconds = engine->getTailSeconds();
    const double frames = seconds * sampleRateForIdle(*engine->getRenderContext());
    if (!(frames < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return std::max(static_cast<int32_t>(std::ceil(frames)), 1);
}
