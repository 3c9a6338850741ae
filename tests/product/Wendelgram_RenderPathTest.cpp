// The delay as a host hears it: the product engine engaged, parameters set through the engine's
// parameter interface, host blocks of any length rendered through AM_AudioMan::render.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "product/Wendelgram_Delay.h"
#include "support/ProductHost.h"
#include "support/StereoSignal.h"

namespace {

StereoSignal slice(const StereoSignal& s, int from, int to) {
    StereoSignal part(to - from);
    std::copy(s.left.begin() + from, s.left.begin() + to, part.left.begin());
    std::copy(s.right.begin() + from, s.right.begin() + to, part.right.begin());
    return part;
}

void append(StereoSignal& s, const StereoSignal& more) {
    s.left.insert(s.left.end(), more.left.begin(), more.left.end());
    s.right.insert(s.right.end(), more.right.begin(), more.right.end());
}

double renderPathRms(const std::vector<float>& x, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / std::max(to - from, 1));
}

// Finite, and either zero or a normal float.
::testing::AssertionResult renderPathAllClean(const StereoSignal& s) {
    auto clean = [](float x) { return std::isfinite(x) && (x == 0.0f || std::fabs(x) >= FLT_MIN); };
    for (int i = 0; i < s.frames(); ++i)
        if (!clean(s.left[i]) || !clean(s.right[i]))
            return ::testing::AssertionFailure() << "frame " << i << ": " << s.left[i] << ", " << s.right[i];
    return ::testing::AssertionSuccess();
}

// Odd and even host block lengths; those of the first line are multiples of 16 and render directly.
const std::vector<int> kDirectBlocks = {16, 48, 64, 128, 192, 256, 480, 512, 1024, 4096};
const std::vector<int> kAnyBlocks = {1,   2,   3,   5,   7,   13,  15,   16,   17,  31,
                                     33,  48,  63,  64,  65,  100, 127,  128,  129, 255,
                                     256, 441, 480, 511, 512, 999, 1024, 2047, 4096};

// The continuous and stepped parameters of the delay, its LFO and its envelope follower, without
// "Quality", "Bypass" and "Panic", which the tests set on their own.
std::vector<const ParamInfo*> delayParameters(ProductHost& host) {
    std::vector<const ParamInfo*> found;
    for (const char* module : {"Delay", "LFO", "ENV"}) {
        const int32_t moduleIndex = host.engine.findModuleIndex(module);
        for (int32_t i = 0; i < host.engine.getNumInternalParameters(); ++i) {
            const ParamInfo* info = host.engine.getParameterInfo(i, false);
            if (info->moduleIndex != moduleIndex) continue;
            if (info->kind() != ParamKind::Continuous && info->kind() != ParamKind::Integer) continue;
            const std::string name = info->shortName;
            if (name == "HQ" || name == "Bypass" || name == "Panic") continue;
            found.push_back(info);
        }
    }
    return found;
}

// Normal noise with NaN, infinite, huge and denormal samples in about 2 % of the frames.
StereoSignal spoiledNoise(int frames, unsigned seed) {
    StereoSignal s = noiseSignal(frames, 0.5f, seed);
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f,
                         -FLT_MAX,      1e-40f,   -1e-42f,   FLT_MIN / 3.0f};
    std::mt19937 generator(seed + 1);
    std::uniform_int_distribution<int> pick(0, 99 * static_cast<int>(std::size(bad)));
    for (std::vector<float>* side : {&s.left, &s.right})
        for (float& x : *side)
            if (const int n = pick(generator); n < static_cast<int>(std::size(bad))) x = bad[n];
    return s;
}

} // namespace

// Every parameter at its minimum, at its maximum and at random values changed before every block (with
// notes and pitch bends for "Key Control"), with NaN, infinite, huge and denormal samples in the host input,
// over host blocks of 1 to 4096 frames at four sample rates and both qualities: the output is finite and free
// of denormals, and once the bad input stops the delay sounds as a fresh one does.
TEST(WendelgramRenderPath, ExtremeSettingsAndBadInputLeaveTheOutputCleanAndTheDelayWorking) {
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (const int quality : {0, 1}) {
            for (const bool direct : {true, false}) {
                const std::string label = std::to_string(rate) + " Hz, quality " + std::to_string(quality) +
                                          (direct ? ", direct" : ", any block");
                SCOPED_TRACE(label);
                const std::vector<int>& blocks = direct ? kDirectBlocks : kAnyBlocks;
                const int phase = static_cast<int>(0.12 * rate);
                ProductHost host(rate);
                host.set("Delay", "HQ", static_cast<float>(quality));
                const std::vector<const ParamInfo*> parameters = delayParameters(host);

                for (const bool maximum : {false, true}) {
                    for (const ParamInfo* info : parameters)
                        host.set(*info, maximum ? info->maxValue : info->minValue);
                    EXPECT_TRUE(
                        renderPathAllClean(host.render(spoiledNoise(phase, maximum ? 1 : 2), blocks, 3)))
                        << (maximum ? "maximum" : "minimum");
                }

                std::mt19937 generator(static_cast<unsigned>(rate) + quality);
                std::uniform_real_distribution<float> unit(0.0f, 1.0f);
                const float bad[] = {std::nanf(""), INFINITY, -INFINITY, 1e9f, -1e9f};
                auto everyBlock = [&] {
                    for (const ParamInfo* info : parameters) {
                        float value = info->minValue + (info->maxValue - info->minValue) * unit(generator);
                        if (unit(generator) < 0.03f) value = bad[static_cast<int>(unit(generator) * 4.999f)];
                        host.set(*info, value);
                    }
                    host.set("Delay", "Panic", unit(generator) < 0.02f ? 1.0f : 0.0f);
                    if (unit(generator) < 0.03f)
                        host.set("Delay", "Bypass", unit(generator) < 0.5f ? 1.0f : 0.0f);
                    host.tempo = unit(generator) < 0.03f ? bad[static_cast<int>(unit(generator) * 4.999f)]
                                                         : 20.0 + 980.0 * unit(generator);
                    const auto byte = [&] { return static_cast<uint8_t>(unit(generator) * 127.999f); };
                    const uint8_t note[] = {0x90, byte(), static_cast<uint8_t>(byte() % 2 * 100)};
                    const uint8_t bend[] = {0xE0, byte(), byte()};
                    host.engine.processMidiMessage(note, 0);
                    host.engine.processMidiMessage(bend, 0);
                };
                EXPECT_TRUE(
                    renderPathAllClean(host.render(spoiledNoise(4 * phase, 3), blocks, 11, everyBlock)))
                    << "random";

                // Clean input and the same settings as a fresh delay: wet only, short time, no feedback.
                auto recovering = [&](ProductHost& h) {
                    for (const ParamInfo* info : parameters)
                        h.set(*info, info->defaultValue);
                    h.set("Delay", "Bypass", 0.0f);
                    h.set("Delay", "Panic", 0.0f);
                    h.set("Delay", "Mix", 100.0f);
                    h.set("Delay", "Regen", 0.0f);
                    h.set("Delay", "TimeB", 18.0f); // ".1s"
                    h.tempo = 120.0;
                    return h.render(noiseSignal(5 * phase, 0.5f, 4), blocks, 5);
                };
                const StereoSignal after = recovering(host);
                ProductHost fresh(rate);
                fresh.set("Delay", "HQ", static_cast<float>(quality));
                const StereoSignal reference = recovering(fresh);
                EXPECT_TRUE(renderPathAllClean(after));
                const int from = 3 * phase;
                for (const auto side : {&StereoSignal::left, &StereoSignal::right}) {
                    const double level = renderPathRms(after.*side, from, after.frames());
                    const double expected = renderPathRms(reference.*side, from, reference.frames());
                    EXPECT_GT(expected, 0.05);
                    EXPECT_NEAR(level / expected, 1.0, 0.1);
                }
            }
        }
    }
}

// The same input, settings, host blocks and random state give the same output bit for bit in two fresh
// engines. Other host block lengths give the same output within a small tolerance once the slews of a
// change of saturation and colour have settled: 64 frames as 512, both rendered directly; 100 frames,
// which switch the engine to the carry-over, as 512 through the carry-over; and as 512 rendered directly
// when aligned by the reported latencies, as long as nothing modulates the tape: the carry-over's
// 16 frames of leading silence shift the LFO and the flutter noise against the audio.
TEST(WendelgramRenderPath, RepeatableAndIndependentOfTheHostBlockLength) {
    constexpr double kRate = 48000.0;
    const StereoSignal input = noiseSignal(static_cast<int>(2.4 * kRate), 0.5f, 21);
    const int change = static_cast<int>(0.5 * kRate);
    struct Rendered {
        StereoSignal output;
        int32_t latency;
    };
    auto run = [&](const std::vector<int>& blocks, bool carryOver, bool modulated) {
        ProductHost host(kRate);
        host.engine.setOption(kOptionBaseLatency, carryOver ? 1 : 0);
        host.set("Delay", "TimeB", 8); // "1/8 dot"
        host.set("Delay", "Sat", 30);
        host.set("Delay", "Colour", 2);
        host.set("Delay", "LFODpt", modulated ? 30.0f : 0.0f);
        host.set("Delay", "Duck", 2); // "Medium"
        host.set("Delay", "Regen", 25);
        host.set("Delay", "HQ", 1);
        fastRandomReset();
        StereoSignal output = host.render(slice(input, 0, change), blocks);
        host.set("Delay", "Sat", 70);
        host.set("Delay", "Colour", modulated ? 4.0f : 3.0f); // 3: no flutter
        append(output, host.render(slice(input, change, input.frames()), blocks));
        return Rendered{output, host.latency()};
    };
    const Rendered reference = run({512}, false, true);
    for (const std::vector<int>& blocks : {std::vector<int>{512}, kAnyBlocks}) {
        const Rendered first = blocks.size() == 1 ? reference : run(blocks, false, true);
        const Rendered second = run(blocks, false, true);
        EXPECT_EQ(first.output.left, second.output.left) << blocks.size();
        EXPECT_EQ(first.output.right, second.output.right) << blocks.size();
    }

    // Differences from the first second's slews circulate in the feedback and die away by then.
    const int settled = static_cast<int>(1.9 * kRate);
    auto largestDifference = [&](const Rendered& a, const Rendered& b) {
        const int offset = b.latency - a.latency;
        float largest = 0.0f;
        for (int i = settled; i + offset < input.frames(); ++i)
            largest = std::max({largest, std::fabs(b.output.left[i + offset] - a.output.left[i]),
                                std::fabs(b.output.right[i + offset] - a.output.right[i])});
        return largest;
    };
    EXPECT_LT(largestDifference(reference, run({64}, false, true)), 1e-3f);

    const Rendered carried = run({512}, true, true);
    const Rendered odd = run({100}, false, true);
    EXPECT_EQ(carried.latency, reference.latency + 16);
    EXPECT_EQ(odd.latency, carried.latency);
    EXPECT_LT(largestDifference(carried, odd), 1e-3f);

    const Rendered still = run({512}, false, false);
    const Rendered oddStill = run({100}, false, false);
    EXPECT_EQ(oddStill.latency, still.latency + 16);
    EXPECT_LT(largestDifference(still, oddStill), 1e-3f);
}

// A "Time Base" that needs longer tape rings than the voice holds: offline, the render prepares them
// itself, so the change happens as soon as the wet signal has faded, whenever the idle timer ticks; in real
// time the change waits for the idle tick, which prepares them off the audio thread.
TEST(WendelgramRenderPath, OfflineTheRenderPreparesLongerTapeRingsAndInRealTimeTheIdleTickDoes) {
    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "real time");
        ProductHost product(48000.0);
        if (offline) product.engine.setRenderMode(kRenderModeOffline);
        product.render(StereoSignal(512), {512});
        const DelayVoice& voice = *product.engine.getDelay()->voice();
        EXPECT_EQ(voice.tapes[0].tape.capacity(), 1 << 17);
        product.set("Delay", "TimeB", 16.0f); // "2/1": 262,144 entries
        product.render(StereoSignal(4096), {512});
        EXPECT_EQ(voice.ringLength, offline ? 262144 : 65536);
        EXPECT_EQ(voice.ringChangePending, !offline);
        platform::TimerService::instance().tickAll();
        product.render(StereoSignal(512), {512});
        EXPECT_EQ(voice.ringLength, 262144);
        EXPECT_EQ(voice.tapes[0].tape.capacity(), 1 << 19);
    }
}
