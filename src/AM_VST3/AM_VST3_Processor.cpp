#include "AM_VST3/AM_VST3_Processor.h"
#include "AM_VST3/AM_VST3_ViewInterface.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AudioModulesFrame/base/AM_HostName.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "platform/HostGuard.h"
#include "platform/posix/ModulePath.h"
#include "platform/vst3/Vst3String.h"
#include "product/Wendelgram_AudioMan.h"

using namespace vst3;
using AM_STD::debugPrint;
using AM_STD::debugPrintf;

namespace {

constexpr int32_t kRunLoopIntervalMs = 50;
constexpr std::size_t kMaxHostNameLength = 255;
constexpr std::size_t kPresetNameBuffer = 128;
constexpr int32_t kMaxPresetNameLength = 63; // the "PFile" text holds 64 bytes with its terminator

int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The host's name as the engine knows it: the executable's file name without a ".exe" ending.
std::string hostNameFromExecutable(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    const auto exe = name.find(".exe");
    if (exe != std::string::npos) name.resize(exe);
    if (name.size() > kMaxHostNameLength) name.resize(kMaxHostNameLength);
    return name;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads exactly `size` bytes: a host's stream may deliver them in pieces, and a stream that ends early is an
// error, never a shorter state.
tresult readFully(IBStream* stream, char* buffer, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int32_t got = 0;
        const tresult result = stream->read(buffer + done, size - done, &got);
        if (result != kResultOk) return result;
        if (got <= 0 || got > size - done) return kResultFalse;
        done += got;
    }
    return kResultOk;
}

tresult writeFully(IBStream* stream, const char* buffer, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int32_t written = 0;
        const tresult result = stream->write(const_cast<char*>(buffer + done), size - done, &written);
        if (result != kResultOk) return result;
        if (written <= 0 || written > size - done) return kInternalError;
        done += written;
    }
    return kResultOk;
}

int32_t channelCountOf(SpeakerArrangement arrangement) {
    return std::popcount(arrangement);
}

constexpr int64_t kProjectLoadMilliseconds = 1000;

int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The transport the engine reads from each block's context.
constexpr uint32_t kContextRequirements =
    IProcessContextRequirements::kNeedProjectTimeMusic | IProcessContextRequirements::kNeedBarPositionMusic |
    IProcessContextRequirements::kNeedCycleMusic | IProcessContextRequirements::kNeedTempo |
    IProcessContextRequirements::kNeedTimeSignature | IProcessContextRequirements::kNeedTransportState;

// The stream's attribute list, or null (with the log line that says why); the caller releases `owner`.
IAttributeList* attributesOf(IBStream* stream, IStreamAttributes*& owner) {
    owner = nullptr;
    void* found = nullptr;
    if (stream->queryInterface(kIStreamAttributesIid.bytes, &found) != kResultOk || found == nullptr) {
        debugPrint("No streamAttributes pointer");
        return nullptr;
    }
    owner = static_cast<IStreamAttributes*>(found);
    IAttributeList* list = owner->getAttributes();
    if (list == nullptr) debugPrint("No streamAttributes attributes");
    return list;
}

// A host that opens a project says so in the stream's "StateType" attribute.
bool isProjectStateType(IAttributeList& list) {
    char16 type[128] = {};
    if (list.getString("StateType", type, sizeof type) != kResultOk) {
        debugPrint("No PresetAttributes::kStateType");
        return false;
    }
    if (toUtf8(type, std::size(type)).starts_with("Project")) return true;
    debugPrint("Not StateType::kProject");
    return false;
}

// A host that loads a preset file into the instance names the file in the stream's "FilePathString".
bool namesPresetFile(IBStream* stream) {
    IStreamAttributes* owner = nullptr;
    IAttributeList* list = attributesOf(stream, owner);
    char16 path[1024] = {}; // room for the whole path: a host may refuse a shorter buffer
    const bool named = list != nullptr && list->getString("FilePathString", path, sizeof path) == kResultOk;
    if (owner != nullptr) owner->release();
    return named;
}

} // namespace

// The timer the host's run loop calls on its user-interface thread: sends the collected restart requests.
class AM_VST3_Processor::RunLoopTimer final : public ITimerHandler {
public:
    explicit RunLoopTimer(AM_VST3_Processor& owner) : owner(owner) {}
    virtual ~RunLoopTimer() = default;

    tresult queryInterface(const TUID iid, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        if (uidEquals(iid, kFUnknownIid) || uidEquals(iid, kITimerHandlerIid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // Owned by the processor, which unregisters it before it goes: the host's references do not count.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void onTimer() override {
        hostGuarded("RunLoopTimer::onTimer", 0, [&] {
            owner.deliverHostCalls();
            return 0;
        });
    }

private:
    AM_VST3_Processor& owner;
};

AM_VST3_Processor::AM_VST3_Processor(uint32_t id) : pluginID(id) {}

AM_VST3_Processor::~AM_VST3_Processor() {
    debugPrint("AM_VST3_Processor::~AM_VST3_Processor");
    if (editorView != nullptr) {
        editorView->detachProcessor();
        editorView->release();
    }
    detachRunLoop();
    destroyEngine();
    if (componentHandler != nullptr) componentHandler->release();
    if (hostContext != nullptr) hostContext->release();
}

// ---- FUnknown

tresult AM_VST3_Processor::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (uidEquals(iid, kFUnknownIid) || uidEquals(iid, kIPluginBaseIid) || uidEquals(iid, kIComponentIid))
        found = static_cast<IComponent*>(this);
    else if (uidEquals(iid, kIAudioProcessorIid))
        found = static_cast<IAudioProcessor*>(this);
    else if (uidEquals(iid, kIEditControllerIid))
        found = static_cast<IEditController*>(this);
    else if (uidEquals(iid, kIUnitInfoIid))
        found = static_cast<IUnitInfo*>(this);
    else if (uidEquals(iid, kIMidiMappingIid))
        found = static_cast<IMidiMapping*>(this);
    else if (uidEquals(iid, kIConnectionPointIid))
        found = static_cast<IConnectionPoint*>(this);
    else if (uidEquals(iid, kIProcessContextRequirementsIid))
        found = static_cast<IProcessContextRequirements*>(this);
    *object = found;
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t AM_VST3_Processor::addRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t AM_VST3_Processor::release() {
    const uint32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// ---- IPluginBase

tresult AM_VST3_Processor::initialize(FUnknown* context) {
    return hostGuarded("AM_VST3_Processor::initialize", kInternalError, [&] {
        // A host initializes the component and then the controller: both reach this one object.
        if (hostContext != nullptr || engine != nullptr) return kResultFalse;
        std::string applicationName = "Unknown";
        if (context != nullptr) {
            hostContext = context;
            hostContext->addRef();
            void* application = nullptr;
            if (context->queryInterface(kIHostApplicationIid.bytes, &application) == kResultOk &&
                application != nullptr) {
                auto* host = static_cast<IHostApplication*>(application);
                String128 name = {};
                if (host->getName(name) == kResultOk) applicationName = toUtf8(name, std::size(name));
                host->release();
            }
        }
        cubase = lowerCase(applicationName).find("cubase") != std::string::npos;
        hostApplicationName = applicationName;
        createEngine();
        declareBuses();
        attachRunLoop(context);
        return kResultOk;
    });
}

tresult AM_VST3_Processor::terminate() {
    return hostGuarded("AM_VST3_Processor::terminate", kInternalError, [&] {
        debugPrint("AM_VST3_Processor::terminate");
        detachRunLoop();
        destroyEngine();
        if (hostContext != nullptr) std::exchange(hostContext, nullptr)->release();
        return kResultOk;
    });
}

void AM_VST3_Processor::createEngine() {
    debugPrintf("INIT AudioProcessor %d", static_cast<int32_t>(pluginID));
    engine = std::make_unique<Wendelgram_AudioMan>(pluginID);
    if (const auto executable = platform::executablePath())
        engine->setHostName(hostNameFromExecutable(executable->string()).c_str());
    engine->setPluginAPI("VST3");
    engine->setHostCallback(&AM_VST3_Processor::engineCallback, this);
    engine->engage();
    if (AM_ParaMan* manager = engine->getParameterManager()) manager->setParameterChangeListener(this);
    // A host may process before it sets up processing: start from the defaults of the processing set-up.
    storeSampleRateDouble(*engine->getRenderContext(), processSetup.sampleRate);
    engine->reset();
    creationTime = secondsNow();
    createdAt = steadyMilliseconds();
    debugPrintf("Created AudioMan at %d", static_cast<int32_t>(creationTime));
    debugPrintf("/ INIT AudioProcessor %d", static_cast<int32_t>(pluginID));
}

void AM_VST3_Processor::destroyEngine() {
    if (engine == nullptr) return;
    if (editorView != nullptr) editorView->closeForEngine();
    if (AM_ParaMan* manager = engine->getParameterManager()) manager->setParameterChangeListener(nullptr);
    engine->shutdown();
    engine.reset();
}

void AM_VST3_Processor::attachRunLoop(FUnknown* context) {
    if (context == nullptr) return;
    void* found = nullptr;
    if (context->queryInterface(kIRunLoopIid.bytes, &found) != kResultOk || found == nullptr) return;
    runLoop = static_cast<IRunLoop*>(found);
    runLoopTimer = std::make_unique<RunLoopTimer>(*this);
    if (runLoop->registerTimer(runLoopTimer.get(), kRunLoopIntervalMs) != kResultOk) {
        debugPrint(
            "Warning: the host's run loop refused a timer; restart requests wait for the host's calls");
        std::exchange(runLoop, nullptr)->release();
        runLoopTimer.reset();
    }
}

void AM_VST3_Processor::detachRunLoop() {
    if (runLoop == nullptr) return;
    runLoop->unregisterTimer(runLoopTimer.get());
    std::exchange(runLoop, nullptr)->release();
    runLoopTimer.reset();
}

void AM_VST3_Processor::deliverHostCalls() {
    hostCalls.deliver(componentHandler);
    // A sound-set install whose editor closed is finished here when no editor is left to tick; its work is
    // the preset database's, which runs on the user-interface thread only.
    if (std::this_thread::get_id() == hostUiThread) AM_ArchiveReceiver::finishOrphanedTasks();
}

// ---- Buses

void AM_VST3_Processor::declareBuses() {
    const ProcessDescription* description = engine->getProcessDescription();
    busChannels = description->channelsPerBus;
    const SpeakerArrangement arrangement = busChannels == 2 ? kSpeakerArrStereo : 0xFF;
    inputArrangements[0] = inputArrangements[1] = outputArrangement = arrangement;
    numAudioInputs = 0;
    audioInputs[numAudioInputs++] = {"Audio Input", kMain, true};
    if (description->inputBusses == 2) audioInputs[numAudioInputs++] = {"Audio Sidechain", kAux, true};
    audioOutput = {"Audio Output", kMain, true};
    eventInput = {"Midi In", kMain, true};
}

const AM_VST3_Processor::Bus* AM_VST3_Processor::findBus(MediaType type, BusDirection dir,
                                                         int32_t index) const {
    if (engine == nullptr || index < 0) return nullptr;
    if (type == kAudio && dir == kInput) return index < numAudioInputs ? &audioInputs[index] : nullptr;
    if (type == kAudio && dir == kOutput) return index == 0 ? &audioOutput : nullptr;
    if (type == kEvent && dir == kInput) return index == 0 ? &eventInput : nullptr;
    return nullptr;
}

SpeakerArrangement* AM_VST3_Processor::arrangementOf(BusDirection dir, int32_t index) {
    if (dir == kInput && index >= 0 && index < numAudioInputs) return &inputArrangements[index];
    if (dir == kOutput && index == 0) return &outputArrangement;
    return nullptr;
}

tresult AM_VST3_Processor::getControllerClassId(TUID) {
    return kResultFalse;
}

tresult AM_VST3_Processor::setIoMode(IoMode) {
    return kNotImplemented;
}

int32_t AM_VST3_Processor::getBusCount(MediaType type, BusDirection dir) {
    if (engine == nullptr) return 0;
    if (type == kAudio) return dir == kInput ? numAudioInputs : dir == kOutput ? 1 : 0;
    if (type == kEvent) return dir == kInput ? 1 : 0;
    return 0;
}

tresult AM_VST3_Processor::getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& info) {
    return hostGuarded("AM_VST3_Processor::getBusInfo", kInternalError, [&] {
        const Bus* bus = findBus(type, dir, index);
        if (bus == nullptr) return kInvalidArgument;
        info.mediaType = type;
        info.direction = dir;
        info.channelCount = type == kEvent ? 16 : channelCountOf(*arrangementOf(dir, index));
        toUtf16(bus->name, info.name, std::size(info.name));
        info.busType = bus->type;
        info.flags = BusInfo::kDefaultActive;
        return kResultOk;
    });
}

tresult AM_VST3_Processor::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult AM_VST3_Processor::activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) {
    Bus* bus = const_cast<Bus*>(findBus(type, dir, index));
    if (bus == nullptr) return kInvalidArgument;
    bus->active = state != 0;
    return kResultOk;
}

// Nothing is started, stopped or reset here: setupProcessing resets the engine, and processing works whether
// or not the host calls this.
tresult AM_VST3_Processor::setActive(TBool) {
    deliverHostCalls();
    return kResultOk;
}

bool AM_VST3_Processor::rendersArrangement(SpeakerArrangement arrangement) const {
    if (busChannels != 2) return channelCountOf(arrangement) == busChannels;
    return arrangement == kSpeakerArrMono || arrangement == kSpeakerArrStereo;
}

tresult AM_VST3_Processor::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                              SpeakerArrangement* outputs, int32_t numOuts) {
    return hostGuarded("AM_VST3_Processor::setBusArrangements", kInternalError, [&] {
        if (engine == nullptr) {
            debugPrint("AudioMan == NULL in AM_VST3_Processor::setBusArrangements");
            return kResultFalse;
        }
        if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) ||
            (numOuts > 0 && outputs == nullptr))
            return kInvalidArgument;
        const ProcessDescription* description = engine->getProcessDescription();
        const int32_t inputBuses = description->inputBusses;
        const int32_t outputBuses = description->outputBusses;
        debugPrintf("AM_VST3_Processor::setBusArrangements %d %d vs %d %d", numIns, numOuts, inputBuses,
                    outputBuses);
        const bool exact = numOuts == outputBuses && numIns == inputBuses;
        const bool outputsFit = outputBuses == 0 || numOuts == 1 || numOuts == 2;
        const bool inputsFit = (inputBuses == 0 && numIns == 0) || (inputBuses != 0 && numIns <= 2);
        if (!exact && !(outputsFit && inputsFit)) return kResultFalse;
        // The engine renders mono and stereo buses only: any other layout is refused, as a whole, and the
        // current arrangements stay, so that every channel the host is told of is a channel rendered.
        const bool inputsRendered = std::all_of(inputs, inputs + std::min(numIns, numAudioInputs),
                                                [&](SpeakerArrangement a) { return rendersArrangement(a); });
        const bool outputsRendered = std::all_of(outputs, outputs + std::min(numOuts, 1),
                                                 [&](SpeakerArrangement a) { return rendersArrangement(a); });
        if (!inputsRendered || !outputsRendered) {
            debugPrint("AM_VST3_Processor::setBusArrangements: a layout the engine does not render");
            return kResultFalse;
        }
        // Only accepted arrangements are kept: they decide the mono duplication of the processing.
        for (int32_t i = 0; i < std::min(numIns, numAudioInputs); ++i)
            inputArrangements[i] = inputs[i];
        if (numOuts > 0) outputArrangement = outputs[0];
        return kResultOk;
    });
}

tresult AM_VST3_Processor::getBusArrangement(BusDirection dir, int32_t index,
                                             SpeakerArrangement& arrangement) {
    const SpeakerArrangement* stored = engine != nullptr ? arrangementOf(dir, index) : nullptr;
    if (stored == nullptr) return kInvalidArgument;
    arrangement = *stored;
    return kResultOk;
}

tresult AM_VST3_Processor::canProcessSampleSize(int32_t symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32_t AM_VST3_Processor::getLatencySamples() {
    return hostGuarded("AM_VST3_Processor::getLatencySamples", 0u, [&] {
        if (engine == nullptr) return 0u;
        int32_t& reported = engine->getProcessDescription()->latency;
        const int32_t latency = std::atomic_ref<int32_t>(reported).load(std::memory_order_acquire);
        if (latency != lastLatencyLogged) debugPrintf("AM_VST3_Processor::getLatencySamples (%d)", latency);
        lastLatencyLogged = latency;
        return static_cast<uint32_t>(std::max(latency, 0));
    });
}

tresult AM_VST3_Processor::setupProcessing(ProcessSetup& setup) {
    return hostGuarded("AM_VST3_Processor::setupProcessing", kInternalError, [&] {
        deliverHostCalls();
        if (setup.symbolicSampleSize != kSample32) return kResultFalse;
        if (engine == nullptr) return kNotInitialized;
        if (!storeSampleRateDouble(*engine->getRenderContext(), setup.sampleRate)) return kInvalidArgument;
        engine->reset();
        processSetup = setup;
        return kResultOk;
    });
}

tresult AM_VST3_Processor::setProcessing(TBool) {
    return kNotImplemented;
}

uint32_t AM_VST3_Processor::getTailSamples() {
    return hostGuarded("AM_VST3_Processor::getTailSamples", IAudioProcessor::kNoTail, [&] {
        if (engine == nullptr) return IAudioProcessor::kNoTail;
        const double frames = engine->getTailSeconds() * processSetup.sampleRate;
        if (!(frames < static_cast<double>(IAudioProcessor::kInfiniteTail)))
            return IAudioProcessor::kInfiniteTail;
        return static_cast<uint32_t>(std::ceil(std::max(frames, 0.0)));
    });
}

uint32_t AM_VST3_Processor::getProcessContextRequirements() {
    return kContextRequirements;
}

// ---- State

std::string AM_VST3_Processor::presetName() {
    char name[kMaxPresetNameLength + 1] = {};
    engine->getPresetName(name, sizeof name);
    return name[0] != 0 ? name : "initialize";
}

tresult AM_VST3_Processor::getState(IBStream* stream) {
    return hostGuarded("AM_VST3_Processor::getState", kInternalError, [&] {
        deliverHostCalls();
        if (stream == nullptr) return kInvalidArgument;
        if (engine == nullptr) return kNotInitialized;
        char prefix[kPresetNameBuffer];
        std::snprintf(prefix, sizeof prefix, "#pgm=%s", presetName().c_str());
        const std::string state = engine->copyStateInfo(1, prefix);
        if (state.empty()) return kInternalError;
        const auto size = static_cast<int32_t>(state.size());
        const char* text = state.data();
        const char length[4] = {static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                                static_cast<char>((size >> 16) & 0xFF),
                                static_cast<char>((size >> 24) & 0xFF)};
        const tresult result = writeFully(stream, length, 4);
        if (result != kResultOk) return result;
        const tresult written = writeFully(stream, text, size);
        // The host may show values the state does not hold: values it set and has not delivered yet (they
        // wait for its next block), or a stepped parameter's value before it was snapped to its step. It
        // reads every value again now, so that what it compares after restoring this state is what the
        // state holds.
        hostCalls.request(kParamValuesChanged);
        deliverHostCalls();
        return written;
    });
}

tresult AM_VST3_Processor::setState(IBStream* stream) {
    return hostGuarded("AM_VST3_Processor::setState", kInternalError, [&] {
        debugPrint("setState called on processor");
        if (stream == nullptr) return kInvalidArgument;
        if (engine == nullptr) return kNotInitialized;
        const tresult result = readState(stream);
        if (result == kResultOk) hostCalls.request(kParamValuesChanged);
        deliverHostCalls();
        debugPrint("done with setState on processor");
        return result;
    });
}

// The length is checked before anything is allocated, and the whole text must arrive: a short or oversized
// state changes nothing.
tresult AM_VST3_Processor::readState(IBStream* stream) {
    char length[4] = {};
    tresult result = readFully(stream, length, 4);
    if (result != kResultOk) {
        debugPrint("Failed to read plugin state");
        return result;
    }
    const auto size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(length[0])) |
                                           static_cast<uint32_t>(static_cast<uint8_t>(length[1])) << 8 |
                                           static_cast<uint32_t>(static_cast<uint8_t>(length[2])) << 16 |
                                           static_cast<uint32_t>(static_cast<uint8_t>(length[3])) << 24);
    if (size <= 8 || size > kMaxStateBytes) {
        debugPrintf("Incorrect plugin state, byteSize: %d", size);
        return kInvalidArgument;
    }
    std::vector<char> text;
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        debugPrint("Could not allocate memory to set the plugin state");
        return kOutOfMemory;
    }
    result = readFully(stream, text.data(), size);
    if (result != kResultOk) {
        debugPrint("Failed to read plugin state");
        return result;
    }
    const bool inSong = isProjectLoad(stream);
    if (std::strncmp(text.data(), "#pgm=", 5) == 0) {
        const char* name = text.data() + 5;
        const char* last = text.data() + std::min<int32_t>(size, 5 + 28);
        const char* end = std::find(name, last, '\n');
        debugPrintf("hasProgramName %s", std::string(name, end).c_str());
    } else {
        debugPrint("hasProgramName false");
    }
    // The host's own state (a project, its undo, its compare slots) comes back whole, instance settings
    // and locks included, so that every value the host reads back is the one it saved; only a preset
    // file the host loads into a running instance leaves them as they are.
    const bool wholeState = inSong || !namesPresetFile(stream);
    engine->setStateInfo(text.data(), size, wholeState ? 1 : 0);
    applyStreamAttributes(stream);
    return kResultOk;
}

// A state that arrives within the first second of the instance (measured on the steady clock, so that a
// state right after creation counts whatever the wall clock's second shows), from Cakewalk (which takes its
// time to open projects), or that the host marks as a project's, comes from a project the host opens: it
// restores the instance settings and locks too, which a preset the user loads into a running instance leaves
// alone.
bool AM_VST3_Processor::isProjectLoad(IBStream* stream) {
    debugPrintf("isCakewalkHost(\"%s\"): %d", hostApplicationName.c_str(),
                AM_STD::isCakewalkHost(hostApplicationName.c_str()) ? 1 : 0);
    bool project = AM_STD::isCakewalkHost(engine->getHostName()) ||
                   steadyMilliseconds() - createdAt < kProjectLoadMilliseconds;
    IStreamAttributes* owner = nullptr;
    if (IAttributeList* list = attributesOf(stream, owner)) project = isProjectStateType(*list) || project;
    if (owner != nullptr) owner->release();
    if (!project) return false;
    engine->getProcessDescription()->projectLoad = 1;
    debugPrint("IN SONG!");
    return true;
}

// A host that loads a preset file names it in the stream's attributes: the file's name becomes the preset
// name.
void AM_VST3_Processor::applyStreamAttributes(IBStream* stream) {
    IStreamAttributes* attributes = nullptr;
    IAttributeList* list = attributesOf(stream, attributes);
    if (list == nullptr) {
        if (attributes != nullptr) attributes->release();
        return;
    }
    char16 path[1024] = {};
    if (list->getString("FilePathString", path, sizeof path) != kResultOk) {
        debugPrint("No PresetAttributes::kFilePathStringType");
    } else {
        std::string file = toUtf8(path, std::size(path));
        debugPrintf("Preset path: '%s'", file.c_str());
        // The file's name without a preset extension; a path that ends in a separator keeps its last part.
        std::string name = file;
        const auto slash = name.find_last_of("/\\");
        if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
        engine->setPresetName(name.c_str());
        char stored[kMaxPresetNameLength + 1] = {};
        engine->getPresetName(stored, sizeof stored);
        debugPrintf("Preset name: '%s'", stored);
    }
    attributes->release();
}

// ---- IConnectionPoint: there is no separate controller to talk to.

tresult AM_VST3_Processor::connect(IConnectionPoint* other) {
    return other != nullptr ? kResultOk : kInvalidArgument;
}

tresult AM_VST3_Processor::disconnect(IConnectionPoint* other) {
    return other != nullptr ? kResultOk : kInvalidArgument;
}

tresult AM_VST3_Processor::notify(IMessage* message) {
    return message != nullptr ? kResultOk : kInvalidArgument;
}
