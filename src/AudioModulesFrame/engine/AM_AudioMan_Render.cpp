// The render path of the engine: host blocks in chunks, the carry-over and direct paths, modulation routing,
// reset and host bypass. Its transport, meters and preset fade have files of their own.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/engine/AM_StopWatch.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "platform/posix/DenormalMode.h"

namespace {

constexpr float kMidiActivityDecay = 0.97f;
constexpr int32_t kGainGroupFrames = 4; // the direct path ramps its gain every 4 frames
constexpr int32_t kLayoutMono = 6;
constexpr int32_t kLayoutMonoSurround = 8;
constexpr int32_t kMaxMeterChannels = 9;

int32_t roundUp16(int32_t frames) {
    return (frames + AM_SIZE_CHUNK - 1) / AM_SIZE_CHUNK * AM_SIZE_CHUNK;
}

// Zero, denormal, infinite or NaN: the exponent field is all zeros or all ones.
bool isCleanable(float x) {
    const uint32_t exponent = (std::bit_cast<uint32_t>(x) >> 23) & 0xFFu;
    return exponent == 0 || exponent == 0xFFu;
}

// 120 dB above full scale: a host sample beyond it is no audio but a fault upstream. A finite one that large
// still drives filter and tape states so far that they take seconds to decay, or overflow on the next step.
constexpr float kInputLimit = 1e6f;

// A host sample as the modules may see it: 0 for a non-finite one or one beyond kInputLimit.
float usableInput(float x) {
    return std::fabs(x) <= kInputLimit ? x : 0.0f;
}

// Host input on its way in: unusable samples become 0, so that none reaches the modules' filter and delay
// state. A missing source gives silence.
void copyInput(float* to, const float* from, int32_t frames) {
    if (frames <= 0) return;
    if (from == nullptr) {
        std::fill_n(to, frames, 0.0f);
        return;
    }
    for (int32_t i = 0; i < frames; ++i)
        to[i] = usableInput(from[i]);
}

void copyFrames(float* to, const float* from, int32_t frames) {
    if (frames > 0) std::memmove(to, from, sizeof(float) * static_cast<std::size_t>(frames));
}

void cleanRow(float* row, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i)
        if (isCleanable(row[i])) row[i] = 0.0f;
}

// One step of a gain ramp that stops at its target.
float rampGain(float gain, float step, float target) {
    gain += step;
    return step > 0.0f ? std::min(gain, target) : std::max(gain, target);
}

} // namespace

// The host buffers the carry-over path works on: channel c goes through audio row c (its side chain through
// row numAudioRows + c) and the held rows of channel c.
struct AM_CarriedChannels {
    const float* in[kMaxHostChannels];
    const float* side[kMaxHostChannels];
    float* out[kMaxHostChannels];
    int32_t channels;
    bool monoOutput; // both stereo outputs are one buffer: it gets (L + R) at half gain
};

namespace {

// The stereo pair: a missing right channel takes the left one.
AM_CarriedChannels stereoIo(const RenderContext& ctx) {
    AM_CarriedChannels io{};
    io.channels = kMainAudioRows;
    io.in[0] = ctx.inputs[0];
    io.in[1] = ctx.inputs[1] != nullptr ? ctx.inputs[1] : ctx.inputs[0];
    io.side[0] = ctx.sideChain[0];
    io.side[1] = ctx.sideChain[1] != nullptr ? ctx.sideChain[1] : ctx.sideChain[0];
    io.out[0] = ctx.outputs[0];
    io.out[1] = ctx.outputs[1] != nullptr ? ctx.outputs[1] : ctx.outputs[0];
    io.monoOutput = io.out[0] != nullptr && io.out[0] == io.out[1];
    return io;
}

// Every host channel that has an audio row and held rows, each on its own.
AM_CarriedChannels multiAM_CarriedChannels(const RenderContext& ctx, int32_t channels) {
    AM_CarriedChannels io{};
    io.channels = std::clamp(channels, 0, kMaxHostChannels);
    for (int32_t c = 0; c < io.channels; ++c) {
        io.in[c] = ctx.inputs[c];
        io.side[c] = ctx.sideChain[c];
        io.out[c] = ctx.outputs[c];
    }
    return io;
}

// Host output channels from `first` on that no audio row feeds get silence rather than what the host left
// in them (with in-place buffers: the input).
void silenceUnfedOutputs(const RenderContext& ctx, int32_t first, int32_t last, int32_t frames) {
    for (int32_t c = std::max(first, 0); c < std::min(last, kMaxHostChannels); ++c) {
        float* out = ctx.outputs[c];
        if (out == nullptr || frames <= 0 ||
            std::find(ctx.outputs, ctx.outputs + first, out) != ctx.outputs + first)
            continue;
        std::fill_n(out, frames, 0.0f);
    }
}

// The input a bypass delay line carries: the channel's own, or the left one for a missing right channel.
const float* bypassSource(const RenderContext& ctx, int32_t channel) {
    if (ctx.inputs[channel] != nullptr) return ctx.inputs[channel];
    return channel == 1 ? ctx.inputs[0] : nullptr;
}

float outputLevelGain(AM_MainLoopCircuit* root, bool halved) {
    const float gain = root->getOutputLevel() * 0.01f;
    return halved ? gain * 0.5f : gain;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Bypass delay line

void AM_BypassDelayLine::setDelay(int32_t frames) {
    if (frames == requested) return;
    requested = frames;
    const auto mask = static_cast<int32_t>(ring.mask());
    if (frames > mask)
        AM_STD::debugPrintf("ALERT! sampleDelay::set(): inLen (%d) >= mask (%d)", frames, mask);
    delay = std::clamp(frames, 0, mask);
}

// ---------------------------------------------------------------------------------------------------------
// Render

void AM_AudioMan::render() {
    if (renderContext == nullptr) return;
    const platform::DenormalsOffScope denormalsOff;
    const AM_InterComObject::AudioThreadScope onAudioThread;
    const AM_STD::RenderLogScope renderLog;
    if (loadingState.load() != 0) AM_STD::debugPrint("ALERT RENDER INTERRUPTS PRESET");
    rendering.store(true);
    renderCount.fetch_add(1, std::memory_order_relaxed);
    if (presetFade.beforeFirstRender()) {
        if (renderMode == kRenderModeOffline) runIdleWork();
        presetFade.reset();
    }
    takeMidiEvents();
    // The values set since the last block reach their variables before the run list, the routing or a
    // circuit's switches read them.
    paraMan->takeHandOvers();
    if (hostBypass != 0) {
        processBypassed();
        rendering.store(false);
        return;
    }
    if (!bypassDelaysFed) pushBypassDelays();
    bypassDelaysFed = false;
    resetCount = 0;
    if (modRoutingChanged) rebuildModulationRouting();
    if (description.outputBusses > 1) {
        renderMultiChannel();
    } else if (options[kOptionBaseLatency] == 0 && renderContext->numSamples % AM_SIZE_CHUNK == 0) {
        renderDirect();
    } else {
        if (options[kOptionBaseLatency] == 0) switchOnBaseLatency(renderContext->numSamples);
        if (description.channelsPerBus > kMainAudioRows)
            renderMultiBus();
        else
            renderCarryOver(stereoIo(*renderContext), kMainAudioRows, false);
    }
    runPresetFade();
    rendering.store(false);
}

// The fade after a preset load over the block's output; the engine is reset when the fade's second waiting
// stage begins.
void AM_AudioMan::runPresetFade() {
    if (presetFade.run(*renderContext, outputChannelCount())) reset();
}

void AM_AudioMan::updateMeters(int32_t which, int32_t channels, int32_t frames) {
    if (renderContext == nullptr) return;
    if (which == 0 && description.inputBusses == 0) {
        hostMeters.showNoInput();
        return;
    }
    const auto side = which == 0 ? AM_HostMeters::kInputs : AM_HostMeters::kOutputs;
    hostMeters.meter(side, which == 0 ? renderContext->inputs : renderContext->outputs, channels, frames,
                     renderContext->inverseSampleRateDouble);
}

// The meter cells the parameter manager's meter parameters read.
void AM_AudioMan::publishMeters() {
    hostMeters.publish(engineMeters, midiActivity.load(), meterChannels);
}

// Several output buses: every host channel of every bus, channel c on audio row c while the engine has one
// (the others are silent). Blocks whose length is a multiple of 16 frames render directly while the
// base-latency option is off; all others go through the 16-frame carry-over, as the stereo bus does.
void AM_AudioMan::renderMultiChannel() {
    if (renderContext == nullptr) return;
    const int32_t hostChannels = outputChannelCount();
    const int32_t frames = renderContext->numSamples;
    if (options[kOptionBaseLatency] == 0 && frames % AM_SIZE_CHUNK == 0) {
        renderDirectWith(hostChannels, true);
        return;
    }
    if (options[kOptionBaseLatency] == 0) switchOnBaseLatency(frames);
    renderCarryOver(multiAM_CarriedChannels(*renderContext, carriedChannels()), hostChannels, true);
}

// One bus of more than two channels through the 16-frame carry-over, each channel on its own (no stereo
// fall-backs between channels).
void AM_AudioMan::renderMultiBus() {
    if (renderContext == nullptr) return;
    renderCarryOver(multiAM_CarriedChannels(*renderContext, carriedChannels()), outputChannelCount(), false);
}

// Host channels of all output buses (16 at most).
int32_t AM_AudioMan::outputChannelCount() const {
    return std::clamp(std::max(description.outputBusses, 1) * description.channelsPerBus, 0,
                      kMaxHostChannels);
}

// Channels the carry-over can carry: each needs an audio row and held rows.
int32_t AM_AudioMan::carriedChannels() const {
    return std::min({numAudioRows, heldChannels, kMaxHostChannels});
}

// From now on every block goes through the carry-over: the reported latency grows by 16 frames and the
// editor is warned.
void AM_AudioMan::switchOnBaseLatency(int32_t frames) {
    setPreference("BaseLatencyBuffer16", "YES");
    setOption(kOptionBaseLatency, 1);
    AM_STD::debugPrintf("resetting base latency pref because num samples = %d", frames);
    messageToInterCom("ViewMan", "COM_LATENCY_EMERGENCY", "reset");
}

void AM_AudioMan::beginBlock(int32_t channels, int32_t frames) {
    stopWatch->startStop(renderContext->sampleRateDouble, AM_StopWatch::kStart, 0);
    updateMeters(0, channels, frames);
    rootEntry.process = root->getProcessFunction(renderContext);
}

void AM_AudioMan::finishBlock(int32_t channels, int32_t frames, int32_t processedFrames) {
    midiActivity = midiActivity.load() * kMidiActivityDecay;
    carryOverMidiEvents(processedFrames);
    updateMeters(1, channels, frames);
    publishMeters();
    if (renderReport != nullptr) renderReport->updateMeters(static_cast<uint32_t>(frames));
    stopWatch->startStop(renderContext->sampleRateDouble, AM_StopWatch::kStop, static_cast<uint64_t>(frames));
    if (renderReport != nullptr) renderReport->setCpuLoad(static_cast<float>(stopWatch->load));
}

// Both paths rebuild the root's run list every sampleRate / 16 frames, so that modules switched on or off
// join or leave it, and at once after a setter asked for it.
void AM_AudioMan::countDownRunList(int32_t frames) {
    if (runListRebuildRequested.exchange(false, std::memory_order_acquire)) runListCountdown = 0;
    runListCountdown -= std::max(frames, 0);
    if (runListCountdown >= 1) return;
    root->buildRunList(&rootEntry, renderContext);
    runListCountdown = std::max(static_cast<int32_t>(renderContext->sampleRate) / AM_SIZE_CHUNK, 1);
}

// Runs the root circuit over the chunk; a muted engine (preset fade) processes only its first sub-block.
void AM_AudioMan::processChunk(int32_t frames) {
    int32_t first = 0;
    int32_t count = presetFade.getStage() != PresetFadeStage::FadeIn ? 1 : frames / AM_SIZE_CHUNK;
    paraMan->takeHandOvers(); // the chunk's MIDI may have set values: before the root applies its switches
    rootEntry.process(&first, &count, &rootEntry, renderContext);
}

void AM_AudioMan::afterChunk() {
    RenderContext& ctx = *renderContext;
    ctx.currentQuarter = ctx.endQuarter;
    ctx.subBlockCounter += static_cast<uint64_t>(ctx.subBlocksInChunk);
    ctx.swingCycle += ctx.quarterAdvance;
    ctx.firstChunk = 0;
}

// ---------------------------------------------------------------------------------------------------------
// The 16-frame carry-over (the stereo bus, and the multi-channel paths)
//
// H processed output frames (inLatencyCounter) and I unprocessed input frames (outLatencyCounter) are held
// between blocks, H + I = 16, for every carried channel alike. Each chunk starts with the I held input
// frames and continues with host input; once at most 16 host frames are left they become the held input.
// Output goes out first from the held output, then from the chunk, but never further than the host input
// already read (so in-place buffers are safe); the rest of the chunk is held. The output is the input
// delayed by exactly 16 frames.

void AM_AudioMan::renderCarryOver(const AM_CarriedChannels& io, int32_t hostChannels, bool multiChannel) {
    RenderContext& ctx = *renderContext;
    const int32_t frames = std::max(ctx.numSamples, 0);
    beginBlock(multiChannel || io.channels > kMainAudioRows ? description.channelsPerBus : kMainAudioRows,
               frames);
    if (io.channels > kMainAudioRows || multiChannel) buildRowMaps();
    const int32_t firstUnfilledRow = io.channels > kMainAudioRows || multiChannel ? io.channels
                                     : io.side[0] != nullptr                      ? 4
                                     : io.in[0] != nullptr                        ? 2
                                                                                  : 0;
    const float target = outputLevelGain(root, io.monoOutput);
    const float step = frames > 0 ? (target - outputGain) / static_cast<float>(frames) : 0.0f;
    float gain = outputGain;
    if (inLatencyCounter + outLatencyCounter != kBaseLatencyFrames)
        outLatencyCounter = kBaseLatencyFrames - inLatencyCounter;
    int32_t toProcess = frames - inLatencyCounter;
    ctx.subBlocksLeft = std::max(toProcess, 0) / AM_SIZE_CHUNK;
    ctx.firstChunk = 1;
    countDownRunList(toProcess);

    int32_t readPos = 0;
    int32_t writePos = 0;
    int32_t processed = 0;
    while (toProcess > 0) {
        const int32_t chunk = toProcess >= kMaxChunkFrames ? kMaxChunkFrames : roundUp16(toProcess);
        toProcess -= chunk;
        if (multiChannel) {
            updateTransport(chunk);
            ctx.subBlocksLeft = std::max(toProcess, 0) / AM_SIZE_CHUNK;
        } else {
            advanceSongPosition(ctx, chunk);
        }
        readPos = loadChunkInput(io, chunk, readPos, frames);
        for (int32_t row = firstUnfilledRow; row < numAudioRows; ++row)
            std::fill_n(audioRow(ctx, row), chunk, 0.0f);
        dispatchMidiEvents(processed, processed + chunk);
        processChunk(chunk);
        for (int32_t row = 0; row < io.channels; ++row)
            cleanRow(audioRow(ctx, row), chunk);
        gain = applyGain(io, gain, step, target, chunk);
        writePos = emitOutput(io, chunk, writePos, readPos);
        afterChunk();
        processed += chunk;
    }
    if (readPos < frames) {
        stashInput(io, readPos, frames - readPos);
        writePos = emitOutput(io, 0, writePos, frames);
    }
    silenceUnfedOutputs(ctx, io.channels, hostChannels, frames);
    outputGain = gain;
    finishBlock(hostChannels, frames, processed);
}

// Applies the gain ramp to the chunk in the carried rows; a mono output gets (L + R) in the left row.
float AM_AudioMan::applyGain(const AM_CarriedChannels& io, float gain, float step, float target,
                             int32_t frames) {
    float* rows[kMaxHostChannels];
    for (int32_t c = 0; c < io.channels; ++c)
        rows[c] = audioRow(*renderContext, c);
    for (int32_t i = 0; i < frames; ++i) {
        gain = rampGain(gain, step, target);
        if (io.monoOutput) {
            rows[0][i] = (rows[0][i] + rows[1][i]) * gain;
            continue;
        }
        for (int32_t c = 0; c < io.channels; ++c)
            rows[c][i] *= gain;
    }
    return gain;
}

// Fills the carried rows (and their side-chain rows) with the held input and the chunk's host frames;
// returns the new read position.
int32_t AM_AudioMan::loadChunkInput(const AM_CarriedChannels& io, int32_t chunk, int32_t readPos,
                                    int32_t frames) {
    RenderContext& ctx = *renderContext;
    const int32_t held = outLatencyCounter;
    const int32_t fromHost = chunk - held;
    for (int32_t channel = 0; channel < io.channels; ++channel) {
        float* row = audioRow(ctx, channel);
        copyFrames(row, heldInputRow(channel), held);
        copyInput(row + held, io.in[channel] != nullptr ? io.in[channel] + readPos : nullptr, fromHost);
        if (io.side[0] == nullptr) continue;
        float* sideRow = audioRow(ctx, numAudioRows + channel);
        copyFrames(sideRow, heldSideChainRow(channel), held);
        copyInput(sideRow + held, io.side[channel] != nullptr ? io.side[channel] + readPos : nullptr,
                  fromHost);
    }
    readPos += fromHost;
    outLatencyCounter = 0;
    const int32_t left = frames - readPos;
    if (left > kBaseLatencyFrames) return readPos;
    stashInput(io, readPos, left);
    return frames;
}

// Appends `count` host frames from `from` to the held input.
void AM_AudioMan::stashInput(const AM_CarriedChannels& io, int32_t from, int32_t count) {
    for (int32_t channel = 0; channel < io.channels; ++channel) {
        copyInput(heldInputRow(channel) + outLatencyCounter,
                  io.in[channel] != nullptr ? io.in[channel] + from : nullptr, count);
        if (io.side[0] != nullptr)
            copyInput(heldSideChainRow(channel) + outLatencyCounter,
                      io.side[channel] != nullptr ? io.side[channel] + from : nullptr, count);
    }
    outLatencyCounter += count;
}

// Writes the output up to the read position: held output first, then the chunk's frames; the rest of both
// stays held. Returns the new write position.
int32_t AM_AudioMan::emitOutput(const AM_CarriedChannels& io, int32_t chunk, int32_t writePos,
                                int32_t readPos) {
    const int32_t count = readPos - writePos;
    const int32_t fromHeld = std::min(count, inLatencyCounter);
    const int32_t fromChunk = std::min(count - fromHeld, chunk);
    for (int32_t channel = 0; channel < io.channels; ++channel) {
        float* out = io.out[channel];
        if (out == nullptr || (io.monoOutput && channel == 1)) continue;
        copyFrames(out + writePos, heldOutputRow(channel), fromHeld);
        copyFrames(out + writePos + fromHeld, audioRow(*renderContext, channel), fromChunk);
    }
    const int32_t keptHeld = inLatencyCounter - fromHeld;
    for (int32_t channel = 0; channel < io.channels; ++channel) {
        float* heldRow = heldOutputRow(channel);
        copyFrames(heldRow, heldRow + fromHeld, keptHeld);
        copyFrames(heldRow + keptHeld, audioRow(*renderContext, channel) + fromChunk, chunk - fromChunk);
    }
    inLatencyCounter = keptHeld + chunk - fromChunk;
    return writePos + fromHeld + fromChunk;
}

// ---------------------------------------------------------------------------------------------------------
// Direct path

void AM_AudioMan::renderDirect() {
    if (renderContext == nullptr) return;
    renderDirectWith(std::clamp(description.channelsPerBus, 0, kMaxHostChannels), false);
}

// `hostChannels` output channels are written (those without an audio row get silence); the multi-channel
// path steps its transport with updateTransport.
void AM_AudioMan::renderDirectWith(int32_t hostChannels, bool multiChannel) {
    RenderContext& ctx = *renderContext;
    int32_t frames = std::max(ctx.numSamples, 0);
    if (frames % AM_SIZE_CHUNK != 0) {
        AM_STD::debugPrintf("ALERT! BUFFERSIZE %d mod 16 = %d, but not zero", frames, frames % AM_SIZE_CHUNK);
        frames -= frames % AM_SIZE_CHUNK;
        AM_STD::debugPrintf("Turning it into %d frames", frames);
        ctx.numSamples = frames;
    }
    beginBlock(std::clamp(description.channelsPerBus, 0, kMaxHostChannels), frames);
    buildRowMaps();
    const bool sharedOutput = ctx.outputs[0] != nullptr && ctx.outputs[0] == ctx.outputs[1];
    const float target = outputLevelGain(root, sharedOutput);
    const int32_t groups = frames / kGainGroupFrames;
    const float step = groups > 0 ? (target - outputGain) / static_cast<float>(groups) : 0.0f;
    float gain = outputGain;
    ctx.subBlocksLeft = frames / AM_SIZE_CHUNK;
    ctx.firstChunk = 1;
    countDownRunList(frames);
    for (int32_t done = 0; done < frames;) {
        const int32_t chunk = std::min(kMaxChunkFrames, frames - done);
        if (chunk % AM_SIZE_CHUNK != 0) AM_STD::debugPrint("ALERT! - Rendering incomplete chunk");
        if (multiChannel) {
            updateTransport(chunk);
            ctx.subBlocksLeft = (frames - done - chunk) / AM_SIZE_CHUNK;
        } else {
            advanceSongPosition(ctx, chunk);
        }
        loadDirectInput(done, chunk);
        dispatchMidiEvents(done, done + chunk);
        processChunk(chunk);
        gain = writeDirectOutput(done, chunk, gain, step, target);
        afterChunk();
        done += chunk;
    }
    outputGain = gain;
    for (int32_t channel = 0; channel < hostChannels; ++channel)
        if (outputRowMap[channel] < 0) silenceUnfedOutputs(ctx, channel, channel + 1, frames);
    finishBlock(hostChannels, frames, frames);
}

// Each main row takes its host input channel (the right row the left channel when the right one is
// missing); the side-chain rows take the side chain likewise; rows without a source are zeroed.
void AM_AudioMan::loadDirectInput(int32_t offset, int32_t chunk) {
    RenderContext& ctx = *renderContext;
    const AM_CarriedChannels io = stereoIo(ctx);
    for (int32_t row = 0; row < numAudioRows; ++row) {
        const float* source = row < kMainAudioRows ? io.in[row] : ctx.inputs[row];
        copyInput(audioRow(ctx, row), source != nullptr ? source + offset : nullptr, chunk);
    }
    for (int32_t channel = 0; channel < heldChannels; ++channel) {
        const float* source = channel < kMainAudioRows ? io.side[channel] : ctx.sideChain[channel];
        copyInput(audioRow(ctx, numAudioRows + channel), source != nullptr ? source + offset : nullptr,
                  chunk);
    }
}

// Cleans each mapped output row and writes it to its host channel with the gain ramp, which moves every
// 4 frames. Two outputs on one buffer get the sum of the two main rows (at the halved gain) once. Returns
// the gain at the end of the chunk.
float AM_AudioMan::writeDirectOutput(int32_t offset, int32_t chunk, float gain, float step, float target) {
    RenderContext& ctx = *renderContext;
    const bool sharedOutput =
        outputRowMap[0] == 0 && outputRowMap[1] == 1 && ctx.outputs[0] == ctx.outputs[1];
    if (sharedOutput) {
        cleanRow(audioRow(ctx, 1), chunk);
        float* right = audioRow(ctx, 1);
        float* left = audioRow(ctx, 0);
        for (int32_t i = 0; i < chunk; ++i)
            left[i] += right[i];
    }
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
        if (outputRowMap[channel] < 0 || (sharedOutput && channel == 1)) continue;
        float* row = audioRow(ctx, outputRowMap[channel]);
        cleanRow(row, chunk);
        float* out = ctx.outputs[channel] + offset;
        float channelGain = gain;
        for (int32_t i = 0; i < chunk; ++i) {
            if (i % kGainGroupFrames == 0) channelGain = rampGain(channelGain, step, target);
            out[i] = row[i] * channelGain;
        }
    }
    for (int32_t i = 0; i < chunk; i += kGainGroupFrames)
        gain = rampGain(gain, step, target);
    return gain;
}

// Host channel i maps to main row i when both exist; the channel positions spread the outputs from -1 to +1
// (a single or mono-layout output sits at 0).
void AM_AudioMan::buildRowMaps() {
    RenderContext& ctx = *renderContext;
    int32_t outputs = 0;
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
        const bool mapped = channel < numAudioRows;
        inputRowMap[channel] = mapped && ctx.inputs[channel] != nullptr ? channel : -1;
        outputRowMap[channel] = mapped && ctx.outputs[channel] != nullptr ? channel : -1;
        if (ctx.outputs[channel] != nullptr) ++outputs;
    }
    const bool monoLayout = ctx.channelLayout == kLayoutMono || ctx.channelLayout == kLayoutMonoSurround;
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
        const bool spread = outputs > 1 && !monoLayout && channel < outputs;
        channelPositionTable[channel] =
            spread ? -1.0f + 2.0f * static_cast<float>(channel) / static_cast<float>(outputs - 1) : 0.0f;
    }
    meterChannels = std::min(outputs, kMaxMeterChannels);
    ctx.channelPositions = channelPositionTable;
}

void AM_AudioMan::resetChannelTables() {
    std::fill_n(inputRowMap, kMaxHostChannels, -1);
    std::fill_n(outputRowMap, kMaxHostChannels, -1);
    std::fill_n(channelPositionTable, kMaxHostChannels, 0.0f);
    const bool stereo = description.channelsPerBus != 1;
    if (stereo) {
        channelPositionTable[0] = -1.0f;
        channelPositionTable[1] = 1.0f;
    }
    meterChannels = stereo ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// Modulation routing

namespace {

// The index of the innermost circuit that holds `module` (the module itself when it is a circuit), or -1.
int32_t innermostCircuit(AM_AudioObject* module) {
    for (AM_Tree* node = module; node != nullptr; node = node->getParent()) {
        auto* object = dynamic_cast<AM_AudioObject*>(node);
        if (object != nullptr && (object->flags & kTypeAudioCircuit) != 0) return object->circuitIndex;
    }
    return -1;
}

} // namespace

void AM_AudioMan::rebuildModulationRouting() {
    RenderContext& ctx = *renderContext;
    const int32_t records = ctx.numModAssignments;
    std::fill_n(ctx.applyCounts, ctx.numCircuits, 0);
    std::fill_n(ctx.restoreCounts, ctx.numCircuits, 0);
    for (int32_t index = 0; index < records; ++index) {
        ModAssignment& record = ctx.modAssignments[index];
        if (record.parameter < 0) continue;
        const ParamInfo* info = getParameterInfo(record.parameter, false);
        if (info == nullptr || info->kind() != ParamKind::Continuous) continue;
        if (info->moduleIndex < 0 || info->moduleIndex >= ctx.numModules) continue;
        AM_AudioObject* module = ctx.moduleTable[info->moduleIndex];
        const int32_t circuit = innermostCircuit(module);
        auto* cell = static_cast<float*>(module->getParameterPointer(info->localIndex));
        if (circuit < 0 || circuit >= ctx.numCircuits || cell == nullptr) continue;
        record.target = cell;
        record.minimum = info->minValue;
        record.maximum = info->maxValue;
        record.range = (info->maxValue - info->minValue) * 0.01f;
        ctx.applyLists[circuit * records + ctx.applyCounts[circuit]++] = index;
        ctx.restoreLists[circuit * records + ctx.restoreCounts[circuit]++] = index;
    }
    modRoutingChanged = false;
}

// ---------------------------------------------------------------------------------------------------------
// Reset

void AM_AudioMan::reset() {
    latencyRequestA = true;
    AM_STD::debugPrint("AM_AudioMan::reset()");
    if (renderContext == nullptr) return;
    if (resetCount != 0) {
        ++resetCount;
        return;
    }
    resetCount = 1;
    for (int32_t channel = 0; channel < heldChannels; ++channel) {
        std::fill_n(heldOutputRow(channel), kAudioRowFrames, 0.0f);
        std::fill_n(heldInputRow(channel), kAudioRowFrames, 0.0f);
    }
    std::fill_n(renderContext->crossfadeRows, kMainAudioRows * kAudioRowFrames, 0.0f);
    inLatencyCounter = 0;
    outLatencyCounter = kBaseLatencyFrames;
    resetChannelTables();
    root->resetVoicesAll();
    outputGain = root->getOutputLevel() * 0.01f;
}

// ---------------------------------------------------------------------------------------------------------
// Host bypass

// Frame by frame over all channels, so that in-place buffers and a left input serving both sides stay intact.
void AM_AudioMan::processBypassed() {
    if (renderContext == nullptr) return;
    RenderContext& ctx = *renderContext;
    const int32_t frames = std::max(ctx.numSamples, 0);
    const float* sources[kMaxHostChannels];
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
        sources[channel] = bypassSource(ctx, channel);
        const bool present = sources[channel] != nullptr;
        if (present) bypassDelays[channel].setDelay(reportedLatency());
        hostMeters.showBypassed(channel, present);
    }
    for (int32_t i = 0; i < frames; ++i) {
        float samples[kMaxHostChannels];
        for (int32_t channel = 0; channel < kMaxHostChannels; ++channel)
            samples[channel] =
                sources[channel] != nullptr ? AM_math::finiteOrZero(sources[channel][i]) : 0.0f;
        for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
            float* out = ctx.outputs[channel];
            if (sources[channel] == nullptr) {
                if (out != nullptr) out[i] = 0.0f;
                continue;
            }
            bypassDelays[channel].push(samples[channel]);
            if (out != nullptr) out[i] = bypassDelays[channel].read();
        }
    }
    publishMeters();
}

void AM_AudioMan::feedBypassDelays() {
    if (renderContext == nullptr) return;
    pushBypassDelays();
    bypassDelaysFed = true;
}

void AM_AudioMan::pushBypassDelays() {
    const RenderContext& ctx = *renderContext;
    const int32_t frames = std::max(ctx.numSamples, 0);
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
        const float* source = bypassSource(ctx, channel);
        if (source == nullptr) continue;
        AM_BypassDelayLine& line = bypassDelays[channel];
        line.setDelay(reportedLatency());
        for (int32_t i = 0; i < frames; ++i)
            line.push(AM_math::finiteOrZero(source[i]));
    }
}
