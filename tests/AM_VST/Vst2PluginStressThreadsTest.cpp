// The built VST 2.4 library driven through its binary interface by four host threads at once: an audio
// thread with 64-frame blocks and notes, a thread setting parameters, a thread getting and setting the
// state, and a thread suspending the effect to change its sample rate and block size. Under
// ThreadSanitizer any data race between these host calls fails the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
#include "support/HostStress.h"
#include "support/TemporaryPluginFolder.h"

namespace {

using PluginMain = AEffect* (*)(VstHostCallback);

// A host callback that any of the threads may reach at once: it answers from constants only.
intptr_t answerHost(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    // A function-local static is initialized once even when several threads arrive together, and
    // after that it is only read. Its address therefore stays valid after the callback returns and
    // can be handed to any thread without a lock.
    static const VstTimeInfo playing = [] {
        VstTimeInfo time{};
        time.sampleRate = 48000.0;
        time.tempo = 120.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = vst2::kTransportPlaying | vst2::kPpqPosValid | vst2::kTempoValid | vst2::kBarsValid |
                     vst2::kTimeSigValid;
        return time;
    }();
    switch (opcode) {
    case vst2::audioMasterVersion:
        return vst2::kVstVersion;
    case vst2::audioMasterGetProductString:
        // strncpy pads the rest of the range with zeros, so `ptr` must have room for
        // kMaxProductStringLength - 1 bytes.
        std::strncpy(static_cast<char*>(ptr), "Stress Host", vst2::kMaxProductStringLength - 1);
        return 1;
    case vst2::audioMasterGetCurrentProcessLevel:
        return 2;
    case vst2::audioMasterGetTime:
        return reinterpret_cast<intptr_t>(&playing);
    default:
        return 0;
    }
}

// Holds one plug-in instance from creation to effClose. Copying is deleted because a second owner
// would close the same instance again. The library passed in must outlive this object, since the
// destructor still calls into its code.
class Effect {
public:
    // A missing entry point leaves `effect` null, and `call` dereferences it unchecked, so the
    // test asserts on it before the first call.
    explicit Effect(const platform::SharedLibrary& library) {
        auto main = reinterpret_cast<PluginMain>(library.symbol("VSTPluginMain"));
        effect = main != nullptr ? main(&answerHost) : nullptr;
    }
    ~Effect() {
        if (effect == nullptr) return;
        // Suspends before closing, because the test leaves the effect resumed.
        call(vst2::effMainsChanged, 0, 0);
        call(vst2::effClose);
    }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    // Both callers run this while the effect is suspended. The rate travels in the float argument,
    // the block size in the integer one.
    void configure(double rate, int32_t maxBlock) {
        call(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        call(vst2::effSetBlockSize, 0, maxBlock);
    }

    AEffect* effect = nullptr;
};

// The audio thread's buffers and its note events.
class AudioSide {
public:
    explicit AudioSide(Effect& target) : effect(target) {
        for (std::size_t i = 0; i < kSignalFrames; ++i)
            signal[i] = 0.25f * std::sin(static_cast<float>(i) * 0.05f);
    }

    // Plays the signal as a loop of eight blocks: with 64-frame blocks, block 11 takes slot 3 and
    // starts at frame 192. `block` must not be negative, or the copy would start before the array.
    void render(int32_t block) {
        // Zero means no note change in this block. A note is sent before processReplacing, on the
        // same thread, so the effect has it before it renders the block.
        if (const int32_t change = hoststress::noteChange(block); change != 0) sendNote(change > 0);
        for (int32_t c = 0; c < 2; ++c) {
            std::copy_n(signal.begin() + (block % 8) * hoststress::kBlockFrames, hoststress::kBlockFrames,
                        input[c].begin());
            inputs[c] = input[c].data();
            outputs[c] = output[c].data();
        }
        effect.effect->processReplacing(effect.effect, inputs, outputs, hoststress::kBlockFrames);
        for (const auto& channel : output)
            for (const float sample : channel)
                allFinite = allFinite && std::isfinite(sample);
    }

    // Latches: one NaN or infinity in any block keeps it false for the rest of the run.
    bool allFinite = true;

private:
    static constexpr std::size_t kSignalFrames = 8 * hoststress::kBlockFrames;

    // The event and its list live on this stack frame, so they are valid only until the dispatcher
    // returns. The status bytes are note-on (0x90) and note-off (0x80) on the first MIDI channel,
    // for key 60.
    void sendNote(bool on) {
        VstMidiEvent event{};
        event.type = vst2::kEventTypeMidi;
        event.byteSize = sizeof event;
        event.midiData[0] = static_cast<char>(on ? 0x90 : 0x80);
        event.midiData[1] = 60;
        event.midiData[2] = on ? 100 : 0;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        effect.call(vst2::effProcessEvents, 0, 0, &events);
    }

    Effect& effect;
    std::array<float, kSignalFrames> signal{};
    std::array<std::array<float, hoststress::kBlockFrames>, 2> input{};
    std::array<std::array<float, hoststress::kBlockFrames>, 2> output{};
    float* inputs[2] = {};
    float* outputs[2] = {};
};

TEST(Vst2PluginThreads, FourHostThreadsAtOnceRaceNowhere) {
    // Declaration order matters here: destruction runs backwards, so the effect closes while its
    // library is still loaded, and the library goes before its folder.
    const TemporaryPluginFolder installed{WENDELGRAM_VST2_PLUGIN, ""};
    platform::SharedLibrary library(installed.libraryPath().c_str());
    ASSERT_TRUE(library.isLoaded());
    Effect effect(library);
    ASSERT_NE(effect.effect, nullptr);
    // setParameters divides by this count, so zero must stop the test here.
    ASSERT_GT(effect.effect->numParams, 0);
    effect.call(vst2::effOpen);
    effect.configure(48000.0, 512);
    effect.call(vst2::effMainsChanged, 0, 1);

    AudioSide audio(effect);
    // Only cycleState appends to this during the run; the test reads it once the run has returned.
    std::vector<std::size_t> stateSizes;
    hoststress::Actions actions;
    actions.renderBlock = [&](int32_t block) { audio.render(block); };
    actions.setParameters = [&](uint32_t step) {
        // Wraps the step onto a valid index: with 5 parameters, step 7 sets parameter 2.
        const auto index = static_cast<int32_t>(step % static_cast<uint32_t>(effect.effect->numParams));
        effect.effect->setParameter(effect.effect, index, hoststress::normalizedValue(step));
        effect.effect->getParameter(effect.effect, index);
    };
    // Feeds the effect its own state back. A failed or empty chunk is recorded as 0, which fails
    // the check at the end, and skips the restore. The copy gives effSetChunk a buffer separate
    // from the one effGetChunk returned.
    actions.cycleState = [&](uint32_t) {
        void* data = nullptr;
        const intptr_t size = effect.call(vst2::effGetChunk, 0, 0, &data);
        stateSizes.push_back(size > 0 && data != nullptr ? static_cast<std::size_t>(size) : 0);
        if (stateSizes.back() == 0) return;
        std::vector<char> copy(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        effect.call(vst2::effSetChunk, 0, size, copy.data());
    };
    // Suspends, changes the settings and resumes. Nothing in this action holds back the other
    // threads, so their calls can arrive in between.
    actions.reconfigure = [&](double rate, int32_t maxBlock) {
        effect.call(vst2::effMainsChanged, 0, 0);
        effect.configure(rate, maxBlock);
        effect.call(vst2::effMainsChanged, 0, 1);
    };

    const hoststress::Counts counts = hoststress::run(actions);
    // Guards against a pass in which too few blocks were rendered to exercise the overlap.
    EXPECT_GE(counts.blocks, hoststress::Minimums{}.blocks);
    EXPECT_TRUE(audio.allFinite);
    EXPECT_TRUE(std::ranges::none_of(stateSizes, [](std::size_t size) { return size == 0; }));
}

} // namespace
