/*
 * Turns a host block into an engine render, and host MIDI into engine events. For audio, the
 * render mode is first matched to the host's process level, then the engine's render context gets
 * its channel pointers, block length and transport, and only then does the engine render. MIDI
 * arrives separately through processEvents, is decoded by its status byte and goes to the engine
 * with its frame offset. The context holds bare pointers to the host's buffers, so they are set
 * afresh in each block that renders.
 */
#include "AM_VST/common/AM_VST_base.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "platform/posix/DenormalMode.h"
#include "product/Wendelgram_AudioMan.h"

namespace {

// The transport fields asked of the host: playing, cycle active, song position, tempo, bars, time
// signature and clock.
constexpr int32_t kTimeInfoFilter = vst2::kTransportPlaying | vst2::kTransportCycleActive |
                                    vst2::kPpqPosValid | vst2::kTempoValid | vst2::kBarsValid |
                                    vst2::kTimeSigValid | vst2::kClockValid;

// Takes the place of the key number for pressure on the whole channel; being negative, it cannot
// collide with keys 0 to 127.
constexpr float kChannelPressureNote = -1.0f;
constexpr int32_t kPitchBendCentre = 8192;

// Clearing first keeps a pointer from the previous block from surviving in a slot that has no
// channel in this one.
void clearSlots(float** slots) {
    for (int32_t i = 0; i < kMaxHostChannels; ++i)
        slots[i] = nullptr;
}

float* channelOf(float** channels, int32_t i) {
    return channels != nullptr ? channels[i] : nullptr;
}

} // namespace

void AM_VST_base::process(float** inputs, float** outputs, int32_t frames) {
    // Shared by the effects in the process, and exchange lets just one caller see false, so the
    // message appears once however many instances or threads get here.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) AM_STD::debugPrint("VST2.4 doesn't support process() anymore!");
    processReplacing12092(inputs, outputs, frames);
}

void AM_VST_base::processReplacing12092(float** inputs, float** outputs, int32_t frames) {
    processCalls.fetch_add(1);
    if (frames <= 0) return;
    const AM_STD::RenderLogScope renderLog; // the block's log lines wait for the idle timer
    updateRenderMode();
    const platform::DenormalsOffScope denormals;
    pointContextAtBuffers(inputs, outputs);
    engine->getRenderContext()->numSamples = frames;
    copyTimeInfo();
    engine->render();
}

// Offline (4) renders offline, the real-time levels 1 to 3 in real time, anything else as unreported. An
// offline engine asks in every block, so that it follows the host back to real time.
void AM_VST_base::updateRenderMode() {
    // exchange clears the request as it reads it and stands first, so a pending request is used up
    // even when the engine is offline. Without a request, only an offline engine goes on to ask
    // the host.
    if (!recheckProcessLevel.exchange(false) && engine->getRenderMode() != kRenderModeOffline) return;
    const intptr_t level = callHost(vst2::audioMasterGetCurrentProcessLevel);
    int32_t mode = -1;
    if (level == vst2::kProcessLevelOffline)
        mode = kRenderModeOffline;
    else if (level >= 1 && level <= 3)
        mode = 0;
    if (mode != engine->getRenderMode()) engine->setRenderMode(mode);
}

void AM_VST_base::pointContextAtBuffers(float** inputs, float** outputs) {
    RenderContext& ctx = *engine->getRenderContext();
    const int32_t c = engine->getProcessDescription()->channelsPerBus;
    const int32_t channelsIn = inputChannels.load();
    const int32_t channelsOut = outputChannels.load();
    // Whole busses only: 4 channels at 2 per bus make 2, while 3 channels at 2 per bus make 1. The
    // test on c keeps a zero out of the division.
    const int32_t busses =
        c > 0 ? static_cast<int32_t>(static_cast<uint32_t>(channelsIn) / static_cast<uint32_t>(c)) : 0;
    clearSlots(ctx.inputs);
    clearSlots(ctx.sideChain);
    clearSlots(ctx.outputs);

    if (surroundAware.load()) {
        if (!surroundLogged) {
            surroundLogged = true;
            AM_STD::debugPrintf("SurroundAware! numInputBusses = %d", busses);
            AM_STD::debugPrintf("plugOutput->numChannels = %d", channelsOut);
            if (busses == 0)
                AM_STD::debugPrint(
                    "ERROR?: SurroundAware but busses == 0? not sure we cover that case at the moment?");
            else
                AM_STD::debugPrintf("VST2ProcessReplacing(): numInputBusses = %d, numChannels = %d", busses,
                                    channelsIn);
        }
        if (busses > 0) {
            // With 4 channels on 2 busses perBus is 2: channels 0 and 1 become main inputs, 2 and
            // 3 become side-chain slots 0 and 1. With 3 channels on 1 bus it is 3, and all go to
            // the main input.
            const int32_t perBus = channelsIn / busses;
            for (int32_t i = 0; i < kMaxHostChannels && i < channelsIn; ++i) {
                if (i < perBus)
                    ctx.inputs[i] = channelOf(inputs, i);
                else
                    ctx.sideChain[i - perBus] = channelOf(inputs, i);
            }
            // A mono main input with a mono side chain feeds both sides of each.
            if (channelsIn == 2 && busses == 2) {
                ctx.inputs[1] = ctx.inputs[0];
                ctx.sideChain[1] = ctx.sideChain[0];
            }
        }
        for (int32_t i = 0; i < kMaxHostChannels && i < channelsOut; ++i)
            ctx.outputs[i] = channelOf(outputs, i);
        // Both slots then name the same buffer, so a write through slot 1 lands on slot 0's
        // samples.
        if (channelsOut == 1) ctx.outputs[1] = ctx.outputs[0];
        return;
    }

    if (busses > 0) {
        ctx.inputs[0] = channelOf(inputs, 0);
        ctx.inputs[1] = channelOf(inputs, 1);
        // The side chain needs both a second bus and more than two inputs in the effect's record;
        // otherwise its slots stay null from the clearing above.
        if (busses > 1 && effect.numInputs > 2) {
            ctx.sideChain[0] = channelOf(inputs, 2);
            ctx.sideChain[1] = channelOf(inputs, 3);
        }
    }
    ctx.outputs[0] = channelOf(outputs, 0);
    ctx.outputs[1] = channelOf(outputs, 1);
}

// Without an answer the host reports nothing: the intake sets the transport at the start of a 4/4 bar at
// 120 BPM.
void AM_VST_base::copyTimeInfo() {
    AM_HostTransport transport;
    // The host answers with the address of its VstTimeInfo as an integer, or zero when it has
    // none. The fields are copied at once and the pointer is not kept.
    const auto* time =
        reinterpret_cast<const VstTimeInfo*>(callHost(vst2::audioMasterGetTime, 0, kTimeInfoFilter));
    if (time != nullptr) {
        transport.tempo = time->tempo;
        transport.numerator = time->timeSigNumerator;
        transport.denominator = time->timeSigDenominator;
        transport.position = time->ppqPos;
        transport.barStart = time->barStartPos;
        transport.playing = (time->flags & vst2::kTransportPlaying) != 0;
        transport.loopActive = (time->flags & vst2::kTransportCycleActive) != 0;
        transport.loopStart = time->cycleStartPos;
        transport.loopEnd = time->cycleEndPos;
        if ((time->flags & vst2::kTransportChanged) != 0) engine->latencyRequestB = true;
    }
    takeHostTransport(*engine->getRenderContext(), transport);
}

int32_t AM_VST_base::processEvents(const VstEvents* events) {
    if (events == nullptr) return 1;
    const AM_STD::RenderLogScope renderLog; // hosts deliver events on the audio thread
    // The host's list runs on past the two entries the declaration names (numEvents of them).
    const VstEvent* const* list = events->events;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != vst2::kEventTypeMidi) continue;
        handleMidiEvent(*reinterpret_cast<const VstMidiEvent*>(event));
    }
    return 1;
}

void AM_VST_base::handleMidiEvent(const VstMidiEvent& event) {
    const auto status = static_cast<uint8_t>(event.midiData[0]);
    // Below 0x80 is no status byte, and above 0xEF are system messages, which carry no channel.
    // Past this line the upper half picks the message and the lower half is the channel, 0 to 15.
    if (status < 0x80 || status > 0xEF) return;
    const int32_t channel = status & 0x0F;
    const int32_t data1 = event.midiData[1] & 0x7F;
    const int32_t data2 = event.midiData[2] & 0x7F;
    const int32_t time = event.deltaFrames;
    switch (status & 0xF0) {
    case 0x80:
        engine->handleEvent(kEventNote, channel, static_cast<float>(data1), 0.0f, time);
        requestHostCalls(kHostCallKeyStates); // the host's keyboard display follows the keys
        break;
    case 0x90:
        // A note-on with velocity 0 reaches the engine with the same values as the note-off above,
        // which drops its release velocity.
        engine->handleEvent(kEventNote, channel, static_cast<float>(data1), static_cast<float>(data2), time);
        requestHostCalls(kHostCallKeyStates);
        break;
    case 0xA0:
        engine->handleEvent(kEventAftertouch, channel, static_cast<float>(data1), data2 / 127.0f, time);
        break;
    case 0xB0:
        engine->handleMidiControlChange(channel, data1, data2, time);
        break;
    case 0xC0: {
        // The engine loads the program and reports all values changed, which takes over its name.
        const uint8_t message[2] = {status, static_cast<uint8_t>(data1)};
        engine->processMidiMessage(message, time);
        break;
    }
    case 0xD0:
        engine->handleEvent(kEventAftertouch, channel, kChannelPressureNote, data1 / 127.0f, time);
        break;
    default: // 0xE0
        // data1 holds the low 7 of 14 bits. With data1 0 and data2 96 the value is 12288; less
        // 8192 that is 4096, and divided by 8192 it gives 0.5. The result runs from -1 to just
        // under 1. The cast comes before the division, since an integer division would drop the
        // fraction.
        engine->handleEvent(kEventPitchBend, channel, 0.0f,
                            static_cast<float>((data1 | data2 << 7) - kPitchBendCentre) / kPitchBendCentre,
                            time);
        break;
    }
}
