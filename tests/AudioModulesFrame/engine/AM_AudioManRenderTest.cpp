/*
 * Exercises the audio engine's render path through gtest cases, using the real engine wrapped for
 * tests. A case builds an engine around one small module, feeds it blocks of known samples, and
 * compares the output, meters, messages or transport state with values worked out in the test.
 * Many cases run twice: direct, with no latency, and chunked, where the base latency option delays
 * the output by 16 frames. The helpers at the top generate signals and block sizes, drive the
 * blocks and find the first wrong frame. Engine state carries over from block to block, so earlier
 * blocks often serve to settle gains or fades before the part that is checked.
 */
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "platform/posix/DenormalMode.h"
#include "support/LogCapture.h"
#include "support/NonFinite.h"
#include "support/RenderTestEngine.h"

namespace {

// Compares bit patterns instead of values, so 0.0f and -0.0f count as different and a NaN equals
// itself when its bits are the same. With == both of those would go the other way.
bool sameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// A stereo test signal: every sample distinct and non-zero.
struct Signal {
    // Left samples are positive and right ones negative, so swapped or mixed channels can't pass a
    // comparison. The seed fixes the whole signal, which keeps failures repeatable.
    Signal(std::size_t frames, uint32_t seed) : left(frames), right(frames) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.001f, 1.0f);
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = value(random);
            right[i] = -value(random);
        }
    }
    std::vector<float> left;
    std::vector<float> right;
};

enum class Buffers { Separate, InPlace };

// Renders `signal` through `engine` in blocks of `sizes`; returns the output, left and right.
struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<int32_t> latencies; // reported after each block
};

// The signal must hold at least as many frames as `sizes` adds up to, because each block is cut
// from it without a bounds check. State stays in the engine between blocks, so the joined output
// can be compared as one continuous stream whatever the block borders are.
Rendered renderStream(RenderTestEngine& engine, const Signal& signal, const std::vector<int32_t>& sizes,
                      Buffers buffers = Buffers::Separate) {
    Rendered result;
    std::size_t position = 0;
    for (int32_t frames : sizes) {
        std::vector<float> inL(signal.left.begin() + position, signal.left.begin() + position + frames);
        std::vector<float> inR(signal.right.begin() + position, signal.right.begin() + position + frames);
        // Outputs start out filled with a marker value, so frames the render fails to write turn
        // up as mismatches instead of passing as silence.
        std::vector<float> outL(frames, kStaleSample);
        std::vector<float> outR(frames, kStaleSample);
        if (buffers == Buffers::InPlace) {
            // The same buffers serve as input and output here. They are fresh copies for this
            // block, so overwriting them leaves `signal` intact for the later comparison.
            engine.renderBlock({inL.data(), inR.data()}, {inL.data(), inR.data()}, frames);
            outL = inL;
            outR = inR;
        } else {
            engine.renderBlock({inL.data(), inR.data()}, {outL.data(), outR.data()}, frames);
        }
        result.left.insert(result.left.end(), outL.begin(), outL.end());
        result.right.insert(result.right.end(), outR.begin(), outR.end());
        // Read after the render on purpose: a block can itself change the latency, and the new
        // value must already be reported for it.
        result.latencies.push_back(engine.getProcessDescription()->latency);
        position += static_cast<std::size_t>(frames);
    }
    return result;
}

// The first frame where `out` is not `in` delayed by `latency` frames (silence before), bit for bit; -1 when
// none.
int64_t firstMismatch(const std::vector<float>& in, const std::vector<float>& out, int32_t latency) {
    // With latency 16, out[0] to out[15] must be +0.0f and out[16] must equal in[0]. The index
    // test comes first because i - latency is unsigned and would wrap for the early frames. An
    // empty `out` gives -1 too, so callers have to make sure that something was rendered.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float expected = i >= static_cast<std::size_t>(latency) ? in[i - latency] : 0.0f;
        if (!sameBits(out[i], expected)) return static_cast<int64_t>(i);
    }
    return -1;
}

int32_t total(const std::vector<int32_t>& sizes) {
    int32_t sum = 0;
    for (int32_t size : sizes)
        sum += size;
    return sum;
}

std::vector<int32_t> randomSizes(uint32_t seed, int32_t count, int32_t smallest, int32_t largest,
                                 int32_t step) {
    std::mt19937 random(seed);
    // Draws in units of `step` and scales up afterwards: 16 to 4096 with step 16 draws 1 to 256,
    // so each size is a multiple of 16. `smallest` must not be below `step`, or the division gives
    // 0 and empty blocks become possible.
    std::uniform_int_distribution<int32_t> size(smallest / step, largest / step);
    std::vector<int32_t> sizes(count);
    for (int32_t& s : sizes)
        s = size(random) * step;
    return sizes;
}

// Keeps a running sum: y = x + 0.5 y. One non-finite sample in its input would poison it for good.
class LeakyModule : public PassThroughModule {
public:
    using PassThroughModule::PassThroughModule;
    float transform(float sample, int32_t channel) override {
        // The feedback makes each output depend on all earlier inputs of that channel, so a bad
        // sample that slips in would still show many blocks later. `channel` must be 0 or 1.
        state[channel] = sample + 0.5f * state[channel];
        return state[channel];
    }
    float state[2] = {};
};

// Negates its input; it has an "Active" switch in the root circuit.
class InvertModule : public PassThroughModule {
public:
    explicit InvertModule(AM_IAudioEngine* owner) : PassThroughModule(owner, "Inv: Invert") {
        // This flag is what gives the module the switch that setFirstSwitch operates. Inverting
        // makes the state easy to read: an input of 1 comes out as -1 when active and as 1 when
        // switched off.
        flags |= kFlagActiveSwitch;
    }
    float transform(float sample, int32_t) override { return -sample; }
};

// Records what the render reports.
class ReportRecorder : public AM_IRenderReport {
public:
    uint32_t updateMeters(uint32_t samples) override {
        // One entry is added per call, so the length of the list also shows how often the render
        // reported.
        meteredFrames.push_back(samples);
        return samples;
    }
    void setCpuLoad(float percent) override { loads.push_back(percent); }
    std::vector<uint32_t> meteredFrames;
    std::vector<float> loads;
};

// Sets the root's switch of its first switched module and tells the circuit, as the parameter manager does.
void setFirstSwitch(AM_MainLoopCircuit* root, bool on) {
    // Module parameters follow the root's own ones, so the first index after those is the first
    // module's switch. The value is stored before setParameter is called, so the circuit already
    // finds the new state when it is notified.
    const int32_t local = AM_MainLoopCircuit::kNumOwnParameters;
    *static_cast<int32_t*>(root->getParameterPointer(local)) = on ? 1 : 0;
    float value = on ? 1.0f : 0.0f;
    root->setParameter(local, value, 0.0f);
}

// Renders `blocks` blocks of a constant input; returns the left output. With `sharedOutput` both output
// channels are one buffer, as a mono host output gives them.
std::vector<float> renderConstant(RenderTestEngine& engine, float value, int32_t blocks, int32_t frames,
                                  bool sharedOutput = false) {
    // Block b starts at index b * frames of the result. Both input channels read the same buffer,
    // so left and right carry equal samples.
    std::vector<float> output;
    for (int32_t block = 0; block < blocks; ++block) {
        std::vector<float> in(frames, value);
        std::vector<float> outL(frames, kStaleSample);
        std::vector<float> outR(frames, kStaleSample);
        // When the output is shared, outL receives both channels and outR stays unused.
        engine.renderBlock({in.data(), in.data()}, {outL.data(), sharedOutput ? outL.data() : outR.data()},
                           frames);
        output.insert(output.end(), outL.begin(), outL.end());
    }
    return output;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Pass-through: the output is the input delayed by exactly the reported latency

TEST(AudioManRender, PassThroughIsTheInputDelayedByTheReportedLatency) {
    enum class Option { Off, On };
    // `latency` is checked twice per case: as the real delay of the samples and as the value the
    // engine reports after each block.
    const struct {
        const char* name;
        Option baseLatency;
        std::vector<int32_t> sizes;
        Buffers buffers;
        int32_t latency;
    } cases[] = {
        {"chunked, any size", Option::On, randomSizes(1, 60, 1, 4096, 1), Buffers::Separate, 16},
        {"chunked, in place", Option::On, randomSizes(2, 60, 1, 4096, 1), Buffers::InPlace, 16},
        {"chunked, blocks shorter than the carry-over", Option::On, randomSizes(3, 200, 1, 40, 1),
         Buffers::Separate, 16},
        {"chunked, multiples of 16", Option::On, randomSizes(4, 40, 16, 4096, 16), Buffers::Separate, 16},
        {"direct, multiples of 16", Option::Off, randomSizes(5, 40, 16, 4096, 16), Buffers::Separate, 0},
        {"direct, in place", Option::Off, randomSizes(6, 40, 16, 4096, 16), Buffers::InPlace, 0},
        {"an odd first block switches to the carry-over", Option::Off, randomSizes(7, 60, 1, 4096, 1),
         Buffers::Separate, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTestEngine engine;
        engine.build({new PassThroughModule(&engine)});
        if (c.baseLatency == Option::On) engine.setOption(kOptionBaseLatency, 1);
        std::vector<int32_t> sizes = c.sizes;
        // 100 is 6 * 16 + 4, so the very first block forces the switch to chunked rendering.
        // Leaving this to the random sizes could let some blocks run with latency 0 first, and the
        // comparison with one fixed delay would fail. It has to happen before the signal is sized
        // from `sizes`.
        if (c.latency == 16 && c.baseLatency == Option::Off) sizes.front() = 100;
        const Signal signal(static_cast<std::size_t>(total(sizes)), 99);
        const Rendered out = renderStream(engine, signal, sizes, c.buffers);
        EXPECT_EQ(firstMismatch(signal.left, out.left, c.latency), -1);
        EXPECT_EQ(firstMismatch(signal.right, out.right, c.latency), -1);
        EXPECT_TRUE(std::all_of(out.latencies.begin(), out.latencies.end(),
                                [&](int32_t latency) { return latency == c.latency; }));
    }
}

TEST(AudioManRender, ABlockThatIsNoMultipleOf16SwitchesTheBaseLatencyOn) {
    LogCapture log;
    RenderTestEngine engine;
    engine.build({new PassThroughModule(&engine)});
    EXPECT_EQ(engine.getProcessDescription()->latency, 0);
    // Cleared after the set-up, so that a true value further down can only come from the blocks
    // rendered here.
    engine.latencyChanged = false;
    std::vector<float> in(128, 0.5f), out(128);
    engine.renderBlock({in.data(), in.data()}, {out.data(), out.data()}, 128);
    EXPECT_EQ(engine.getOption(kOptionBaseLatency), 0) << "a block of 128 frames renders directly";

    // 100 frames leave a remainder of 4 after six chunks of 16, which direct rendering can't
    // process. The engine must turn the option on by itself, store it as a preference and tell the
    // host side about the new latency.
    engine.renderBlock({in.data(), in.data()}, {out.data(), out.data()}, 100);
    EXPECT_EQ(engine.getOption(kOptionBaseLatency), 1);
    EXPECT_EQ(engine.getProcessDescription()->latency, 16);
    EXPECT_TRUE(engine.latencyChanged);
    // Comparing the whole list also proves that nothing else was written, and the same goes for
    // the messages.
    EXPECT_EQ(engine.preferences, std::vector<std::string>{"BaseLatencyBuffer16=YES"});
    EXPECT_EQ(engine.messages, std::vector<std::string>{"ViewMan#COM_LATENCY_EMERGENCY+reset"});
    EXPECT_TRUE(log.contains("resetting base latency pref because num samples = 100"));

    engine.renderBlock({in.data(), in.data()}, {out.data(), out.data()}, 128);
    EXPECT_EQ(engine.messages.size(), 1u) << "the switch happens once";
}

// Mono is expressed through the buffer lists: a single input pointer means mono input, and the
// same pointer given twice as output means mono output.
TEST(AudioManRender, MonoInputFeedsBothSidesAndAMonoOutputGetsTheirSumAtHalfGain) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "direct");
        RenderTestEngine engine;
        engine.build({new PassThroughModule(&engine)});
        if (chunked) engine.setOption(kOptionBaseLatency, 1);
        const int32_t latency = chunked ? 16 : 0;
        const Signal signal(640, 5);
        std::vector<float> left, right;
        for (int32_t block = 0; block < 10; ++block) {
            std::vector<float> in(signal.left.begin() + block * 64, signal.left.begin() + (block + 1) * 64);
            std::vector<float> outL(64, kStaleSample), outR(64, kStaleSample);
            engine.renderBlock({in.data()}, {outL.data(), outR.data()}, 64);
            left.insert(left.end(), outL.begin(), outL.end());
            right.insert(right.end(), outR.begin(), outR.end());
        }
        // Both sides are compared with signal.left, the only channel that was passed in.
        EXPECT_EQ(firstMismatch(signal.left, left, latency), -1);
        EXPECT_EQ(firstMismatch(signal.left, right, latency), -1);
    }

    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked, mono output" : "direct, mono output");
        RenderTestEngine engine;
        engine.build({new PassThroughModule(&engine)});
        if (chunked) engine.setOption(kOptionBaseLatency, 1);
        const int32_t latency = chunked ? 16 : 0;
        const Signal signal(640, 6);
        // In chunked mode, output frames 64 to 79 still belong to input of the first block. The
        // check therefore starts at 64 + latency: output frame 80 is compared with input frame 64,
        // the first of the second block.
        std::vector<float> mono;
        for (int32_t block = 0; block < 10; ++block) {
            std::vector<float> inL(signal.left.begin() + block * 64, signal.left.begin() + (block + 1) * 64);
            std::vector<float> inR(signal.right.begin() + block * 64,
                                   signal.right.begin() + (block + 1) * 64);
            std::vector<float> out(64, kStaleSample);
            engine.renderBlock({inL.data(), inR.data()}, {out.data(), out.data()}, 64);
            mono.insert(mono.end(), out.begin(), out.end());
        }
        // The first block ramps from full gain to half gain; from the second on the gain is exactly 0.5.
        for (std::size_t i = 64 + latency; i < mono.size(); ++i)
            ASSERT_TRUE(sameBits(mono[i], (signal.left[i - latency] + signal.right[i - latency]) * 0.5f))
                << i;
    }
}

TEST(AudioManRender, TheOutputLevelIsReachedWithARampOverOneBlock) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "direct");
        RenderTestEngine engine;
        engine.build({new PassThroughModule(&engine)});
        if (chunked) engine.setOption(kOptionBaseLatency, 1);
        // Two blocks at the initial level let the gain settle and fill the 16 frames of latency
        // with ones, so the next change in the output comes from the level alone.
        renderConstant(engine, 1.0f, 2, 256);
        engine.getRootCircuit()->outputLevel = 50.0f;
        // Of these 512 frames the first 256 must hold the whole ramp and the rest the exact
        // target. A level of 50 corresponds to a gain of 0.5.
        const std::vector<float> out = renderConstant(engine, 1.0f, 2, 256);
        for (int32_t i = 1; i < 256; ++i)
            ASSERT_LE(out[i], out[i - 1]) << i;
        // Going from 1 to 0.5 in 256 even steps changes the gain by about 0.002 per frame. The
        // first frame should thus be near 0.998 and the last within 0.01 of 0.5, which rules out a
        // jump at either end.
        EXPECT_GT(out[0], 0.99f);
        EXPECT_NEAR(out[255], 0.5f, 0.01f);
        for (int32_t i = 256; i < 512; ++i)
            ASSERT_EQ(out[i], 0.5f) << i;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Clean-up of the input and the output

// Samples more than 120 dB above full scale are as unusable as non-finite ones: they would drive the
// modules' states out of range.
TEST(AudioManRender, NonFiniteAndHugeInputIsZeroedOnTheWayInAndTheModulesRecover) {
    // 120 dB above full scale is a factor of 1e6, so 1.001e6 lies just beyond the limit, while the
    // -1e6 used further down lies exactly on it.
    const float unusable[] = {kFloatNaN, kFloatInf, -kFloatInf,
                              1.001e6f,  -1e30f,    std::numeric_limits<float>::max()};
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "direct");
        const Signal clean(64 * 12, 11);
        Signal poisoned = clean;
        Signal zeroed = clean;
        // Only block 4, frames 256 to 319, is spoiled. Its 64 frames run through the six unusable
        // values several times on the left and hold NaN throughout on the right.
        for (int32_t i = 64 * 4; i < 64 * 5; ++i) {
            poisoned.left[i] = unusable[i % std::size(unusable)];
            poisoned.right[i] = kFloatNaN;
            zeroed.left[i] = zeroed.right[i] = 0.0f;
        }
        poisoned.left[64 * 6] = zeroed.left[64 * 6] = -1e6f; // loud, but still passes
        // The second engine gets zeros where the first gets unusable samples. Bit-equal outputs
        // over the whole stream then prove that the clean-up happens before the module and leaves
        // no trace in its running sum.
        RenderTestEngine engine, reference;
        engine.build({new LeakyModule(&engine)});
        reference.build({new LeakyModule(&reference)});
        if (chunked) {
            engine.setOption(kOptionBaseLatency, 1);
            reference.setOption(kOptionBaseLatency, 1);
        }
        // Parentheses matter here: this is twelve blocks of 64 frames, while braces would make two
        // blocks of 12 and 64.
        const std::vector<int32_t> sizes(12, 64);
        const Rendered out = renderStream(engine, poisoned, sizes);
        const Rendered expected = renderStream(reference, zeroed, sizes);
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_TRUE(sameBits(out.left[i], expected.left[i])) << i;
            ASSERT_TRUE(sameBits(out.right[i], expected.right[i])) << i;
        }
        // The running sum before the loud sample is below 2, so the output there is very close to
        // -1e6. A limit that zeroed it would leave nothing below -0.99e6.
        EXPECT_LT(*std::min_element(out.left.begin(), out.left.end()), -0.99e6f) << "the loud sample passed";
        EXPECT_NE(out.left.back(), 0.0f) << "the module works again after the bad block";
    }
}

TEST(AudioManRender, ANaNBlockComesOutAsSilenceAndTheNextBlockPassesAgain) {
    RenderTestEngine engine;
    engine.build({new PassThroughModule(&engine)});
    std::vector<float> nan(64, kFloatNaN), outL(64, kStaleSample), outR(64, kStaleSample);
    engine.renderBlock({nan.data(), nan.data()}, {outL.data(), outR.data()}, 64);
    // Silence has to be +0.0f exactly, so -0.0f or a tiny remainder would fail.
    EXPECT_TRUE(std::all_of(outL.begin(), outL.end(), [](float x) { return sameBits(x, 0.0f); }));
    EXPECT_TRUE(std::all_of(outR.begin(), outR.end(), [](float x) { return sameBits(x, 0.0f); }));
    std::vector<float> in(64, 0.25f);
    // 64 is a multiple of 16 and the base latency is off, so the new block must appear at full
    // value from its first frame, with no leftover from the NaN block.
    engine.renderBlock({in.data(), in.data()}, {outL.data(), outR.data()}, 64);
    EXPECT_TRUE(std::all_of(outL.begin(), outL.end(), [](float x) { return x == 0.25f; }));
}

TEST(AudioManRender, NonFiniteAndDenormalOutputOfAModuleBecomesZero) {
    class Spoiler : public PassThroughModule {
    public:
        using PassThroughModule::PassThroughModule;
        float transform(float sample, int32_t) override {
            // The counter runs across both channels. The check below expects calls 10, 20 and 30
            // to be left frames 9, 19 and 29, so it relies on the left samples being handed over
            // first. Only the left output is examined.
            ++count;
            if (count == 10) return kFloatNaN;
            if (count == 20) return -kFloatInf;
            if (count == 30) return std::numeric_limits<float>::denorm_min();
            return sample;
        }
        int32_t count = 0;
    };
    RenderTestEngine engine;
    auto* spoiler = new Spoiler(&engine);
    engine.build({spoiler});
    std::vector<float> in(64, 0.5f), outL(64), outR(64);
    engine.renderBlock({in.data()}, {outL.data(), outR.data()}, 64);
    for (int32_t i = 0; i < 64; ++i) {
        const bool spoiled = i + 1 == 10 || i + 1 == 20 || i + 1 == 30;
        EXPECT_TRUE(sameBits(outL[i], spoiled ? 0.0f : 0.5f)) << i;
    }
}

TEST(AudioManRender, DenormalsAreOffDuringTheRenderAndTheCallersModeComesBack) {
    RenderTestEngine engine;
    auto* module = new PassThroughModule(&engine);
    engine.build({module});
    // The floating-point mode belongs to the calling thread, so the render may change it only for
    // its own duration. The module notes the mode it sees while processing, and the control word
    // is compared once the render is back.
    const uint32_t before = platform::floatingPointControlWord();
    std::vector<float> in(64, 0.5f), out(64);
    engine.renderBlock({in.data()}, {out.data()}, 64);
    EXPECT_TRUE(module->denormalsWereOff);
    EXPECT_EQ(platform::floatingPointControlWord(), before);
}

// ---------------------------------------------------------------------------------------------------------
// Active switch crossfade through the render

TEST(AudioManRender, SwitchingAModuleOffAndOnCrossfadesOverTenMilliseconds) {
    RenderTestEngine engine;
    engine.build({new InvertModule(&engine)}, 48000.0f);
    AM_MainLoopCircuit* root = engine.getRootCircuit();
    // Brings the output to the settled, inverted value, which is where the first fade has to
    // start.
    EXPECT_EQ(renderConstant(engine, 1.0f, 2, 64).back(), -1.0f);

    // At 48000 Hz ten milliseconds are 480 frames. The second step continues from where the first
    // one ended, so the order of the two entries matters.
    const struct {
        bool on;
        float from;
        float to;
    } steps[] = {{false, -1.0f, 1.0f}, {true, 1.0f, -1.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.on ? "on" : "off");
        setFirstSwitch(root, step.on);
        // 640 frames cover the 480 of the fade and 160 settled ones after it.
        const std::vector<float> out = renderConstant(engine, 1.0f, 10, 64);
        // The fade begins at the old value without a jump, and every following frame has to move
        // strictly towards the target.
        EXPECT_EQ(out[0], step.from);
        for (int32_t i = 1; i < 480; ++i)
            ASSERT_TRUE(step.to > step.from ? out[i] > out[i - 1] : out[i] < out[i - 1]) << i;
        // Halfway, at frame 240 of 480, both signals have weight 0.5: 0.5 * 1 + 0.5 * -1 = 0.
        EXPECT_NEAR(out[240], 0.0f, 1e-4f);
        for (std::size_t i = 480; i < out.size(); ++i)
            ASSERT_EQ(out[i], step.to) << i;
    }
}

TEST(AudioManRender, SwitchingOffAndOnBeforeTheNextBlockCancelsTheFade) {
    RenderTestEngine engine;
    engine.build({new InvertModule(&engine)});
    renderConstant(engine, 1.0f, 2, 64);
    // No block is rendered between the two calls, so the audio must not react at all. A fade that
    // had been started would show up as samples other than -1.
    setFirstSwitch(engine.getRootCircuit(), false);
    setFirstSwitch(engine.getRootCircuit(), true);
    const std::vector<float> out = renderConstant(engine, 1.0f, 4, 64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == -1.0f; }));
}

// ---------------------------------------------------------------------------------------------------------
// Host bypass

TEST(AudioManRender, HostBypassPassesTheInputDelayedByTheLatencyIntoSeparateOutputs) {
    // Host bypass takes the signal from delay lines that must also be filled while the engine
    // renders normally. They can be fed from outside before the render or by the render itself,
    // and both ways must give the same stream, with no frame lost or entered twice.
    for (const bool adapterFeeds : {false, true}) {
        SCOPED_TRACE(adapterFeeds ? "the adapter feeds the delays" : "the render feeds the delays");
        RenderTestEngine engine;
        engine.build({new PassThroughModule(&engine)});
        engine.setOption(kOptionBaseLatency, 1);
        const std::vector<int32_t> sizes = randomSizes(21, 30, 1, 2048, 1);
        const Signal signal(static_cast<std::size_t>(total(sizes)), 3);
        std::vector<float> left, right;
        std::size_t position = 0;
        for (std::size_t block = 0; block < sizes.size(); ++block) {
            const int32_t frames = sizes[block];
            std::vector<float> inL(signal.left.begin() + position, signal.left.begin() + position + frames);
            std::vector<float> inR(signal.right.begin() + position, signal.right.begin() + position + frames);
            std::vector<float> outL(frames, kStaleSample), outR(frames, kStaleSample);
            // The host block stores only pointers to these two arrays, so they have to stay alive
            // until render() returns.
            std::vector<float*> inputs{inL.data(), inR.data()}, outputs{outL.data(), outR.data()};
            HostBlock host;
            host.numSamples = frames;
            host.inputs = inputs.data();
            host.numInputs = 2;
            host.outputs = outputs.data();
            host.numOutputs = 2;
            // Must come before feedBypassDelays and render, which take no arguments and work on
            // the block stored in the context.
            storeHostBlock(*engine.getRenderContext(), host);
            // Ten normal blocks are followed by bypassed ones. The first 16 bypassed frames are
            // input from before the switch, so the comparison over the whole stream fails if the
            // delays were not filled in advance.
            engine.hostBypass = block >= 10 ? 1 : 0;
            if (adapterFeeds && engine.hostBypass == 0) engine.feedBypassDelays();
            engine.render();
            left.insert(left.end(), outL.begin(), outL.end());
            right.insert(right.end(), outR.begin(), outR.end());
            position += static_cast<std::size_t>(frames);
        }
        EXPECT_EQ(firstMismatch(signal.left, left, 16), -1);
        EXPECT_EQ(firstMismatch(signal.right, right, 16), -1);
    }
}

TEST(AudioManRender, ABypassDelayLongerThanItsLineIsLoggedAndClamped) {
    LogCapture log;
    AM_BypassDelayLine line;
    line.setDelay(5000);
    EXPECT_TRUE(log.contains("ALERT! sampleDelay::set(): inLen (5000) >= mask (4095)"));
    EXPECT_EQ(line.getDelay(), 4095);
    // More values are pushed than the delay is long, so the result is a pushed sample and not
    // initial content. The newest is 4999, and 4095 steps back lies 904.
    for (int32_t i = 0; i < 5000; ++i)
        line.push(static_cast<float>(i));
    EXPECT_EQ(line.read(), 4999.0f - 4095.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Preset fade, meters and reports

TEST(AudioManRender, APresetLoadGivesTheDecayingLastSampleForThreeBlocksThenFadesIn) {
    LogCapture log;
    RenderTestEngine engine;
    engine.build({new PassThroughModule(&engine)});
    renderConstant(engine, 0.5f, 2, 64);
    engine.mutePresetFade();
    std::vector<float> muted = renderConstant(engine, 0.5f, 2, 64);
    // Drops earlier messages, so the reset found below must have happened after the release.
    log.clear();
    engine.releasePresetFade();
    std::vector<float> waiting = renderConstant(engine, 0.5f, 3, 64);
    EXPECT_TRUE(log.contains("AM_AudioMan::reset()"));
    muted.insert(muted.end(), waiting.begin(), waiting.end());
    // The output first repeats the last sample, 0.5, and then shrinks by 1 % per frame: 0.5,
    // 0.495, 0.49005 and so on. The loop runs over all 320 muted and waiting frames, so the decay
    // must carry on through the release without starting again.
    float hold = 0.5f;
    for (std::size_t i = 0; i < muted.size(); ++i) {
        ASSERT_FLOAT_EQ(muted[i], hold) << i;
        hold *= 0.99f;
    }
    // With a gain step of at most 5e-4 per frame, rising from 0 to 1 takes at least 2000 frames.
    // The 2560 rendered here leave room to arrive at exactly full gain.
    const std::vector<float> fading = renderConstant(engine, 0.5f, 40, 64);
    for (std::size_t i = 1; i < fading.size(); ++i)
        ASSERT_LE(fading[i] - fading[i - 1], 0.5f * 5e-4f + 1e-6f) << i;
    EXPECT_EQ(fading.back(), 0.5f);
    EXPECT_EQ(engine.getPresetFade().getGain(), 1.0f);
}

// A mono host output (both channels on one buffer) carries (L + R) at half gain, so with equal channels it
// must follow the stereo output through a preset load: muted, waiting and fading in, the fade applied once.
TEST(AudioManRender, APresetFadeOnOneSharedOutputBufferIsAppliedOnce) {
    std::vector<float> outputs[2];
    for (const bool shared : {false, true}) {
        RenderTestEngine engine;
        engine.build({new PassThroughModule(&engine)});
        std::vector<float>& out = outputs[shared ? 1 : 0];
        renderConstant(engine, 0.5f, 2, 64, shared); // the gain ramps to its halved target meanwhile
        engine.mutePresetFade();
        const std::vector<float> muted = renderConstant(engine, 0.5f, 2, 64, shared);
        engine.releasePresetFade();
        // The first three blocks after the release are still waiting, which leaves 1088 frames of
        // fade-in. At 5e-4 per frame the gain gets to 0.544 and the output to about 0.27, just
        // enough for the 0.25 demanded at the end.
        const std::vector<float> fading = renderConstant(engine, 0.5f, 20, 64, shared);
        out = muted;
        out.insert(out.end(), fading.begin(), fading.end());
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    // If the fade were applied once per channel on the shared buffer, its gain would be squared
    // there: 0.5 would become 0.25 and the two outputs would drift apart.
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_NEAR(outputs[1][i], outputs[0][i], 1e-6f) << i;
    EXPECT_GT(outputs[0].back(), 0.25f) << "the comparison should reach well into the fade-in";
}

TEST(AudioManRender, MetersTakeTheLoudestChannelAndIgnoreNonFiniteSamples) {
    RenderTestEngine engine;
    ReportRecorder report;
    engine.build({new PassThroughModule(&engine)});
    engine.setRenderReport(&report);
    const AM_HostMeters& meters = engine.getHostMeters();
    std::vector<float> loud(64, 0.5f), quiet(64, 0.25f), out(64), out2(64);
    for (int32_t block = 0; block < 4; ++block)
        engine.renderBlock({loud.data(), quiet.data()}, {out.data(), out2.data()}, 64);
    // A level of 0.5 is about -6.02 dB and 0.25 about -12 dB, so this reading can only come from
    // the louder channel.
    EXPECT_FLOAT_EQ(meters.getPeakDb(AM_HostMeters::kInputs), -6.0377364f);
    EXPECT_FLOAT_EQ(meters.getPeakDb(AM_HostMeters::kOutputs), -6.0377364f);
    EXPECT_FLOAT_EQ(meters.getPeak(AM_HostMeters::kInputs, 1), 0.25f);
    EXPECT_FLOAT_EQ(meters.getPeakHold(), 0.5f);
    EXPECT_EQ(meters.getRms(AM_HostMeters::kInputs, 2), -1.0f) << "an absent channel";

    // NaN survives further arithmetic, so a single one taken into a running meter value would
    // never leave it again.
    std::vector<float> nan(64, kFloatNaN);
    engine.renderBlock({nan.data(), nan.data()}, {out.data(), out2.data()}, 64);
    EXPECT_TRUE(std::isfinite(meters.getVu(AM_HostMeters::kInputs)));
    EXPECT_TRUE(std::isfinite(meters.getPeakDb(AM_HostMeters::kInputs)));
    EXPECT_TRUE(std::isfinite(meters.getRms(AM_HostMeters::kInputs, 0)));

    // Four normal blocks and the NaN block make five reports of 64 frames, so bad input must not
    // suppress a report.
    EXPECT_EQ(report.meteredFrames, std::vector<uint32_t>(5, 64));
    ASSERT_EQ(report.loads.size(), 5u);
    EXPECT_TRUE(std::all_of(report.loads.begin(), report.loads.end(),
                            [](float load) { return std::isfinite(load) && load >= 0.0f; }));
}

TEST(AudioManRender, WithoutInputBusesTheInputMetersReadSilence) {
    RenderTestEngine engine;
    // Samples are still handed over below, so the silent readings must follow from the bus count
    // and not from the buffer contents.
    engine.getProcessDescription()->inputBusses = 0;
    engine.build({new PassThroughModule(&engine)});
    std::vector<float> in(64, 0.5f), out(64);
    engine.renderBlock({in.data()}, {out.data()}, 64);
    const AM_HostMeters& meters = engine.getHostMeters();
    EXPECT_EQ(meters.getVu(AM_HostMeters::kInputs), -100.0f);
    EXPECT_EQ(meters.getPeak(AM_HostMeters::kInputs, 0), -1.0f);
}

TEST(AudioManRender, ARenderBeforeTheHostFilledTheContextWritesNothing) {
    RenderTestEngine engine;
    engine.build({new PassThroughModule(&engine)});
    // Only the frame count is set; no host block with buffers has been stored. The render has to
    // notice this, and an output peak still at -120 dB shows that nothing was metered.
    engine.getRenderContext()->numSamples = 64;
    engine.render();
    EXPECT_EQ(engine.getHostMeters().getPeakDb(AM_HostMeters::kOutputs), -120.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Transport

TEST(AudioManRender, EveryChunkAdvancesTheSongPositionAndTheSubBlockCounter) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "direct");
        RenderTestEngine engine;
        engine.build({new PassThroughModule(&engine)});
        if (chunked) engine.setOption(kOptionBaseLatency, 1);
        RenderContext& ctx = *engine.getRenderContext();
        setCurrentQuarter(&ctx, 8.0, 8.0, true);
        // 480 is a multiple of 16, so the direct variant stays direct.
        renderConstant(engine, 0.1f, 10, 480); // 4800 frames = 0.1 s = 0.2 quarters at 120 bpm
        const double processed = 4800.0;
        EXPECT_NEAR(ctx.currentQuarter, 8.0 + processed / 48000.0 * 2.0, 1e-9);
        // 4800 frames are 300 sub-blocks of 16, and the count must be the same in both modes.
        EXPECT_EQ(ctx.subBlockCounter, static_cast<uint64_t>(processed / 16));
        EXPECT_EQ(ctx.firstChunk, 0);
        EXPECT_EQ(ctx.subBlocksLeft, 0);
    }
}

TEST(AudioManRender, SongPositionAdvanceOfOneChunk) {
    // At 120 bpm and 48000 Hz a quarter lasts 24000 frames, hence the divisor in the expected
    // values. The second case goes from 3.999 to about 4.0017 and so crosses the bar end at 4. The
    // third starts at 9, already beyond that end, and must not report a crossing.
    const struct {
        const char* name;
        double position;
        double barStart;
        float swing;
        int32_t swingBase;
        int32_t frames;
        double endQuarter;
        double quarterAdvance;
        uint8_t barCrossed;
        double swingPhase;
        float swingGate;
    } cases[] = {
        {"straight", 1.0, 0.0, 0.0f, 4, 64, 1.0 + 64.0 / 24000.0, 64.0 / 24000.0, 0, 0.5, 1.0f},
        {"reaches the bar end", 3.999, 0.0, 0.0f, 4, 64, 3.999 + 64.0 / 24000.0, 64.0 / 24000.0, 1, 0.5,
         1.0f},
        {"stopped host past the bar", 9.0, 0.0, 0.0f, 4, 64, 9.0 + 64.0 / 24000.0, 64.0 / 24000.0, 0, 0.5,
         1.0f},
        // Half a quarter of 1/4 swing at 50 %: phase 0.25 of the two-quarter cycle, shaped to 0.15625.
        {"swing", 0.0, 0.0, 50.0f, 4, 12000, 0.5, 0.15625, 0, 0.25, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderContext ctx{};
        storeSampleRateSingle(ctx, 48000.0f);
        ctx.tempo = 120.0;
        ctx.quartersPerBar = 4.0f;
        ctx.currentQuarter = c.position;
        ctx.barStartQuarter = c.barStart;
        ctx.swing = c.swing;
        ctx.swingBase = c.swingBase;
        // The chunks here are 4 or 750 sub-blocks long, both more than the 3 left, so the
        // remainder has to stop at 0 instead of going negative.
        ctx.subBlocksLeft = 3;
        advanceSongPosition(ctx, c.frames);
        EXPECT_DOUBLE_EQ(ctx.endQuarter, c.endQuarter);
        EXPECT_DOUBLE_EQ(ctx.quarterAdvance, c.quarterAdvance);
        EXPECT_EQ(ctx.barCrossed, c.barCrossed);
        EXPECT_DOUBLE_EQ(ctx.swingPhase, c.swingPhase);
        EXPECT_EQ(ctx.swingGate, c.swingGate);
        EXPECT_EQ(ctx.subBlocksInChunk, c.frames / 16);
        EXPECT_EQ(ctx.subBlocksLeft, std::max(3 - c.frames / 16, 0));
    }
}

TEST(AudioManRender, TheHostTransportSetsPositionAndBarStart) {
    LogCapture log;
    RenderContext ctx{};
    ctx.quartersPerBar = 4.0f;
    // The given bar start, 8, lies after position 5, so one bar of 4 is taken off.
    setCurrentQuarter(&ctx, 5.0, 8.0, true);
    EXPECT_TRUE(log.contains("HostPlaying changed: inQuarter: 5.000000"));
    EXPECT_EQ(ctx.currentQuarter, 5.0);
    EXPECT_EQ(ctx.lastQuarter, 5.0);
    EXPECT_EQ(ctx.barStartQuarter, 4.0) << "a bar start after the position steps back by whole bars";
    EXPECT_EQ(ctx.hostPlaying, 1);

    // Stands for a position that rendering has moved on while the host still reports 5.0. The
    // expected bar start of 8 continues from the earlier 4; counting from the newly passed 1.0
    // would give 5 or 9.
    ctx.currentQuarter = 9.5;
    setCurrentQuarter(&ctx, 5.0, 1.0, true);
    EXPECT_EQ(ctx.currentQuarter, 9.5) << "an unmoved host position keeps the rendered one";
    EXPECT_EQ(ctx.barStartQuarter, 8.0);

    // A bar length of 0 would make stepping by whole bars endless, so it is replaced by 4. The
    // host position has moved this time, so the passed bar start of 1.0 is used.
    ctx.quartersPerBar = 0.0f;
    setCurrentQuarter(&ctx, 2.0, 1.0, true);
    EXPECT_EQ(ctx.quartersPerBar, 4.0f);
    EXPECT_EQ(ctx.barStartQuarter, 1.0);

    log.clear();
    // Walking back from 1e12 to 0 in bars of 4 would take 2.5e11 steps. The call must give up and
    // log a message, or the test would practically never finish.
    setCurrentQuarter(&ctx, 0.0, 1e12, true);
    EXPECT_TRUE(log.contains("setCurrentQuarter - this must be endless"));
}
