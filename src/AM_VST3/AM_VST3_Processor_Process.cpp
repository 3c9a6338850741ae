#include <algorithm>
#include <cmath>

#include "AM_VST3/AM_VST3_Processor.h"
#include "AM_VST3/ZivParameter.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "platform/HostGuard.h"
#include "platform/posix/DenormalMode.h"
#include "product/Wendelgram_AudioMan.h"

using namespace vst3;
using AM_STD::debugPrint;
using AM_STD::debugPrintf;

namespace {

constexpr int32_t kPitchBendEvent = 2; // field2 the bend from -1 to +1
constexpr int32_t kMultiChannelInputs = 4;

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

int32_t sevenBit(double normalized) {
    return std::clamp(static_cast<int32_t>(std::floor(finiteOr(normalized, 0.0) * 127.0 + 0.5)), 0, 127);
}

int32_t noteChannel(int16_t channel) {
    return channel >= 0 && channel <= 15 ? channel : 0;
}

} // namespace

// The block's order: parameter changes (the last point of each queue), notes, block length, transport,
// buffers and render, then the output queue. FTZ/DAZ for the whole block. [audio thread]
tresult AM_VST3_Processor::process(ProcessData& data) {
    return hostGuarded("AM_VST3_Processor::process", kInternalError, [&] {
        const platform::DenormalsOffScope denormalsOff;
        const AM_STD::RenderLogScope renderLog; // the block's log lines wait for the idle timer
        if (engine == nullptr) return kNotInitialized;
        if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
        processParameterChanges(data.inputParameterChanges);
        processEvents(data.inputEvents);
        processTransport(data.processContext, std::max(data.numSamples, 0));
        if (!routeBuffers(data)) return kResultOk;
        engine->render();
        clearUnrenderedOutputs(data);
        flushOutputQueue(data.outputParameterChanges);
        return kResultOk;
    });
}

void AM_VST3_Processor::processParameterChanges(IParameterChanges* changes) {
    if (changes == nullptr) return;
    const int32_t count = changes->getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const int32_t points = queue->getPointCount();
        if (points <= 0) continue;
        int32_t offset = 0;
        ParamValue value = 0.0;
        if (queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        applyParameterChange(queue->getParameterId(), value, std::max(offset, 0));
    }
}

// An engine parameter takes the host's value as it came, for ParamInfo::toPlain to clean; the other ids
// take it as a finite value in [0, 1].
void AM_VST3_Processor::applyParameterChange(ParamID id, double value, int32_t offset) {
    if (id < static_cast<ParamID>(kControllerIdBase)) {
        const bool published = id < static_cast<ParamID>(kInternalIdBase);
        const int32_t index =
            published ? static_cast<int32_t>(id) : static_cast<int32_t>(id) - kInternalIdBase;
        ParamInfo* info = engine->getParameterInfo(index, published);
        if (info == nullptr) {
            debugPrintf("VST3 got bad parameter %d", static_cast<int32_t>(id));
            return;
        }
        const AM_VST3_HostChangeMark::Scope hostsOwn(hostChange, info->ParamID);
        engine->setParameterValue(info->ParamID, info->toPlain(value), false);
        return;
    }
    value = std::clamp(finiteOr(value, 0.0), 0.0, 1.0);
    if (isControllerId(id)) {
        applyControllerChange(static_cast<int32_t>(id) - kControllerIdBase, value, offset, true);
        return;
    }
    if (id == static_cast<ParamID>(kBypassId)) {
        engine->hostBypass = value > 0.5 ? 1 : 0;
        return;
    }
    if (isProgramId(id)) {
        applyProgramChange(value);
        return;
    }
    debugPrintf("VST3 got bad parameter %d", static_cast<int32_t>(id));
}

// Controller k of the controller block: controller k / 16 on channel k % 16. Its 7-bit value is kept for
// getParamNormalized.
void AM_VST3_Processor::applyControllerChange(int32_t k, double value, int32_t offset, bool fromProcess) {
    const int32_t channel = k % 16;
    const int32_t controller = k / 16;
    const int32_t value7 = sevenBit(value);
    controllerValues[k].store(static_cast<uint8_t>(value7), std::memory_order_relaxed);
    if (controller < 128) {
        engine->handleMidiControlChange(channel, controller, value7, offset);
        if (controller == 0 && fromProcess) hostCalls.request(kParamTitlesChanged);
    } else if (controller == 128) {
        engine->handleEvent(kEventAftertouch, channel, -1.0f, static_cast<float>(value), offset);
    } else {
        engine->handleEvent(kPitchBendEvent, channel, 0.0f, static_cast<float>(2.0 * value - 1.0), offset);
    }
}

void AM_VST3_Processor::applyProgramChange(double value) {
    const int32_t program = sevenBit(value);
    const int32_t previous = currentProgram.exchange(program, std::memory_order_acq_rel);
    if (program == previous) return;
    debugPrintf("Program %d -> %d", previous, program);
    char name[64] = {};
    engine->setMidiProgram(program, name);
    hostCalls.request(kParamValuesChanged | kParamTitlesChanged);
}

void AM_VST3_Processor::processEvents(IEventList* events) {
    if (events == nullptr) return;
    const int32_t count = events->getEventCount();
    for (int32_t i = 0; i < count; ++i) {
        Event event{};
        if (events->getEvent(i, event) != kResultOk) continue;
        const int32_t offset = std::max(event.sampleOffset, 0);
        switch (event.type) {
        case Event::kNoteOnEvent:
            engine->handleEvent(kEventNote, noteChannel(event.noteOn.channel),
                                static_cast<float>(event.noteOn.pitch) + event.noteOn.tuning / 100.0f,
                                event.noteOn.velocity * 127.0f, offset);
            break;
        case Event::kNoteOffEvent:
            engine->handleEvent(kEventNote, noteChannel(event.noteOff.channel),
                                static_cast<float>(event.noteOff.pitch) + event.noteOff.tuning / 100.0f, 0.0f,
                                offset);
            break;
        case Event::kPolyPressureEvent:
            // Unlike notes, a pressure event on a channel outside 0-15 is dropped, never passed on.
            if (event.polyPressure.channel < 0 || event.polyPressure.channel > 15) break;
            engine->handleEvent(kEventAftertouch, event.polyPressure.channel,
                                static_cast<float>(event.polyPressure.pitch), event.polyPressure.pressure,
                                offset);
            break;
        default:
            break;
        }
    }
}

// Tempo, time signature and song position from the host's context, through the engine's intake; without a
// context the host reports nothing. Playback that starts resets the engine once.
void AM_VST3_Processor::processTransport(const ProcessContext* context, int32_t frames) {
    AM_HostTransport transport;
    if (context != nullptr) {
        transport.tempo = context->tempo;
        transport.numerator = context->timeSigNumerator;
        transport.denominator = context->timeSigDenominator;
        transport.position = context->projectTimeMusic;
        transport.barStart = context->barPositionMusic;
        transport.playing = (context->state & ProcessContext::kPlaying) != 0;
        transport.loopActive = (context->state & ProcessContext::kCycleActive) != 0;
        transport.loopStart = context->cycleStartMusic;
        transport.loopEnd = context->cycleEndMusic;
    }
    if (transport.playing != lastPlaying) {
        lastPlaying = transport.playing;
        engine->latencyRequestB.store(true, std::memory_order_relaxed);
        if (transport.playing) engine->reset();
    }
    RenderContext& renderContext = *engine->getRenderContext();
    renderContext.numSamples = frames;
    takeHostTransport(renderContext, transport);
}

// Points the render context at the host's channels. False when the block must not be rendered: no output
// bus or no output channel. A block of 0 frames renders (and flushes) without touching any buffer.
bool AM_VST3_Processor::routeBuffers(const ProcessData& data) {
    RenderContext& context = *engine->getRenderContext();
    std::fill(std::begin(context.inputs), std::end(context.inputs), nullptr);
    std::fill(std::begin(context.outputs), std::end(context.outputs), nullptr);
    std::fill(std::begin(context.sideChain), std::end(context.sideChain), nullptr);
    if (context.numSamples == 0) return true;

    const AudioBusBuffers* output = data.numOutputs > 0 ? data.outputs : nullptr;
    const int32_t outputs =
        output != nullptr && output->channelBuffers32 != nullptr ? output->numChannels : 0;
    if (outputs < 1) return false;
    const AudioBusBuffers* input = data.numInputs > 0 ? data.inputs : nullptr;
    const int32_t inputs = input != nullptr && input->channelBuffers32 != nullptr ? input->numChannels : 0;
    const bool engineHasInputs = engine->getProcessDescription()->inputBusses > 0;

    if (inputs >= kMultiChannelInputs) {
        if (engineHasInputs)
            for (int32_t c = 0; c < std::min(inputs, kMaxHostChannels); ++c)
                context.inputs[c] = input->channelBuffers32[c];
        for (int32_t c = 0; c < std::min(outputs, kMaxHostChannels); ++c)
            context.outputs[c] = output->channelBuffers32[c];
        if (outputs == 1) context.outputs[1] = context.outputs[0];
        return true;
    }

    if (engineHasInputs && inputs >= 1) {
        context.inputs[0] = input->channelBuffers32[0];
        const bool monoInput = inputs == 1 || inputArrangements[0] == kSpeakerArrMono;
        context.inputs[1] = monoInput ? input->channelBuffers32[0] : input->channelBuffers32[1];
    }
    if (engine->getProcessDescription()->inputBusses > 1 && data.numInputs > 1) {
        const AudioBusBuffers& side = data.inputs[1];
        if (side.numChannels >= 1 && side.channelBuffers32 != nullptr) {
            context.sideChain[0] = side.channelBuffers32[0];
            const bool monoSide = side.numChannels == 1 || inputArrangements[1] == kSpeakerArrMono;
            context.sideChain[1] = monoSide ? side.channelBuffers32[0] : side.channelBuffers32[1];
        }
    }
    context.outputs[0] = output->channelBuffers32[0];
    if (outputArrangement == kSpeakerArrMono)
        context.outputs[1] = output->channelBuffers32[0];
    else if (outputs > 1)
        context.outputs[1] = output->channelBuffers32[1];
    return true;
}

// The engine writes as many channels of the main output as its buses have; a host that hands more channels
// (or more buses) gets silence there rather than what it left in its buffers.
void AM_VST3_Processor::clearUnrenderedOutputs(const ProcessData& data) {
    const auto frames = static_cast<std::size_t>(std::max(data.numSamples, 0));
    const int32_t rendered = engine->getProcessDescription()->channelsPerBus;
    for (int32_t bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus) {
        const AudioBusBuffers& buffers = data.outputs[bus];
        if (buffers.channelBuffers32 == nullptr) continue;
        for (int32_t c = bus == 0 ? rendered : 0; c < buffers.numChannels; ++c)
            if (buffers.channelBuffers32[c] != nullptr)
                std::fill_n(buffers.channelBuffers32[c], frames, 0.0f);
    }
}

// Every change queued since the last rendered block goes to the host as a point at offset 0, for published
// parameters only; the queue is emptied in any case. At most one queue's worth per block, so that a writer
// that never stops cannot hold the audio thread here.
void AM_VST3_Processor::flushOutputQueue(IParameterChanges* outputs) {
    AM_VST3_OutputQueue::Change change{};
    for (uint32_t taken = 0; taken < AM_VST3_OutputQueue::kCapacity && outputQueue.pop(change); ++taken) {
        if (outputs == nullptr) continue;
        const ParamInfo* info = engine->getParameterInfo(change.index, false);
        if (info == nullptr || (info->flags & kParamFlagAutomatable) == 0) continue;
        const ParamID id = ZivParameter(*info).id();
        int32_t queueIndex = 0;
        IParamValueQueue* queue = outputs->addParameterData(id, queueIndex);
        if (queue == nullptr) continue;
        int32_t pointIndex = 0;
        queue->addPoint(0, info->toNormalized(change.value), pointIndex);
    }
}

void AM_VST3_Processor::parameterChanged(int32_t index, float value) {
    if (hostChange.isHostChange(index) || controllerChange.isHostChange(index)) return;
    if (editorSetter.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        const int32_t set = editorSetIndex.load(std::memory_order_relaxed);
        if (set < 0 || set == index) return;
    }
    outputQueue.push({index, value});
}

void AM_VST3_Processor::beginEditorSets(int32_t index) {
    if (editorSetDepth++ == 0) {
        editorSetIndex.store(index, std::memory_order_relaxed);
        editorSetter.store(std::this_thread::get_id(), std::memory_order_relaxed);
    } else if (index < 0) {
        editorSetIndex.store(-1, std::memory_order_relaxed);
    }
}

void AM_VST3_Processor::endEditorSets() {
    if (editorSetDepth > 0 && --editorSetDepth == 0)
        editorSetter.store(std::thread::id{}, std::memory_order_relaxed);
}

int32_t AM_VST3_Processor::engineCallback(int32_t code, int32_t value, void* user) {
    auto* self = static_cast<AM_VST3_Processor*>(user);
    if (self == nullptr) return 0;
    return hostGuarded("AM_VST3_Processor::engineCallback", 0, [&] {
        self->handleEngineCallback(code, value);
        return 0;
    });
}

// Only flags are raised here: the host hears of them from its user-interface thread (AM_VST3_HostCalls).
void AM_VST3_Processor::handleEngineCallback(int32_t code, int32_t) {
    if (engine == nullptr) return;
    switch (code) {
    case kHostCallbackParameterChanged:
        // The parameter manager's change listener has queued the new value for the host already.
        break;
    case 2: // all values changed
        hostCalls.request(kParamValuesChanged);
        break;
    case kHostCallbackLatencyChanged:
        debugPrintf("%s VST3 telling %s host about latency change, host should request number of latency "
                    "samples next",
                    engine->getProcessDescription()->productName, engine->getHostName());
        hostCalls.request(kLatencyChanged);
        break;
    case 8: // MIDI controller assignments changed
        hostCalls.request(kMidiCCAssignmentChanged);
        break;
    default:
        break;
    }
}
