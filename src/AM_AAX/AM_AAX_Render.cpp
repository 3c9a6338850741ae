// The render callbacks: for every instance of the block, MIDI in (passed through to the MIDI output), the
// host transport, the channel routing of the component, then the engine's render or its bypass path.
#include <algorithm>
#include <cstdint>

#include "AM_AAX/AM_AAX_Context.h"
#include "AM_AAX/AM_AAX_Parameters.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "platform/posix/DenormalMode.h"

namespace {

constexpr uint32_t kDefaultTicksPerQuarter = 192;

// The host's transport in quarters for the engine's intake; a context without a transport node reports
// nothing. The bar start is the position less the beats and ticks into the bar, beats counted in the time
// signature the intake will use (4/4 for a missing one).
AM_HostTransport readTransport(const AM_AAX_AlgorithmContext& context) {
    AM_HostTransport result;
    AAX_ITransport* transport =
        context.midiTransport != nullptr ? context.midiTransport->GetTransport() : nullptr;
    if (transport == nullptr) return result;
    transport->GetCurrentTempo(&result.tempo);
    int64_t ticks = 0;
    transport->GetCurrentTickPosition(&ticks);
    uint32_t ticksPerQuarter = 0;
    transport->GetTicksPerQuarter(&ticksPerQuarter);
    if (ticksPerQuarter == 0) ticksPerQuarter = kDefaultTicksPerQuarter;
    result.position = static_cast<double>(ticks) / ticksPerQuarter;
    int64_t location = 0;
    transport->GetCurrentNativeSampleLocation(&location);
    int32_t bar = 1;
    int32_t beat = 1;
    int64_t displayTicks = 0;
    transport->GetBarBeatPosition(&bar, &beat, &displayTicks, location);
    --beat; // 1-based from the host
    result.numerator = 4;
    result.denominator = 4;
    transport->GetCurrentMeter(&result.numerator, &result.denominator);
    const double positionInBar = static_cast<double>(displayTicks) / ticksPerQuarter +
                                 beat * quartersPerBeatOf(result.numerator, result.denominator);
    result.barStart = result.position - positionInBar;
    transport->IsTransportPlaying(&result.playing);
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    transport->GetCurrentLoopPosition(&result.loopActive, &loopStart, &loopEnd);
    result.loopStart = static_cast<double>(loopStart) / ticksPerQuarter;
    result.loopEnd = static_cast<double>(loopEnd) / ticksPerQuarter;
    return result;
}

// Every incoming packet leaves unchanged through the MIDI output, then goes to the engine.
void passMidi(const AM_AAX_AlgorithmContext& context, AM_AudioMan& engine) {
    if (context.midiIn == nullptr) return;
    const AAX_CMidiStream* stream = context.midiIn->GetNodeBuffer();
    if (stream == nullptr || stream->mBuffer == nullptr) return;
    for (uint32_t i = 0; i < stream->mBufferSize; ++i) {
        AAX_CMidiPacket packet = stream->mBuffer[i];
        if (context.midiOut != nullptr) context.midiOut->PostMIDIPacket(&packet);
        if (packet.mLength == 0) continue;
        const auto offset = static_cast<int32_t>(std::min<uint32_t>(packet.mTimestamp, INT32_MAX));
        engine.processMidiMessage(packet.mData, offset);
    }
}

// The side-chain channel when the engine has a side-chain bus and the host names an existing one.
float* sideChainOf(const AM_AAX_AlgorithmContext& context, AM_AudioMan& engine) {
    if (engine.getProcessDescription()->inputBusses <= 1 || context.sideChain == nullptr) return nullptr;
    const int32_t index = *context.sideChain;
    if (index <= 0 || index >= kMaxHostChannels || context.inputs == nullptr) return nullptr;
    return context.inputs[index];
}

void renderInstance(const AM_AAX_AlgorithmContext& context, bool mono) {
    if (context.engine == nullptr || *context.engine == nullptr || context.bufferLength == nullptr ||
        context.inputs == nullptr || context.outputs == nullptr)
        return;
    AM_AudioMan& engine = **context.engine;
    const bool bypassed = context.bypass != nullptr && *context.bypass != 0;
    passMidi(context, engine);

    // Mono: the one channel stands for both sides of the engine's stereo rows.
    float* inputs[2] = {context.inputs[0], mono ? context.inputs[0] : context.inputs[1]};
    float* outputs[2] = {context.outputs[0], mono ? context.outputs[0] : context.outputs[1]};
    float* sideChain = sideChainOf(context, engine);
    float* sideChains[2] = {sideChain, sideChain};
    HostBlock block;
    block.numSamples = std::max(*context.bufferLength, 0);
    block.inputs = inputs;
    block.numInputs = 2;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.sideChain = sideChains;
    block.numSideChain = sideChain != nullptr ? 2 : 0;
    RenderContext& renderContext = *engine.getRenderContext();
    storeHostChannels(renderContext, block);
    takeHostTransport(renderContext, readTransport(context));

    if (bypassed) {
        engine.processBypassed();
        return;
    }
    engine.feedBypassDelays();
    engine.render();
}

void renderAll(void* const instancesBegin[], const void* instancesEnd, bool mono) {
    platform::DenormalsOffScope denormalsOff;
    AM_STD::RenderLogScope renderLog;
    for (void* const* instance = instancesBegin; instance != instancesEnd; ++instance)
        if (*instance != nullptr)
            renderInstance(*static_cast<const AM_AAX_AlgorithmContext*>(*instance), mono);
}

} // namespace

void AM_AAX_Parameters::renderCallbackMono(void* const instancesBegin[], const void* instancesEnd) {
    renderAll(instancesBegin, instancesEnd, true);
}

void AM_AAX_Parameters::renderCallbackStereo(void* const instancesBegin[], const void* instancesEnd) {
    renderAll(instancesBegin, instancesEnd, false);
}
