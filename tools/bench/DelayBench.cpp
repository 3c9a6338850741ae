#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "product/Wendelgram_DelayProcess.h"
#include "support/DelayRig.h"

// Renders 10 s of stereo noise at 48 kHz through the delay module, in host blocks of 512 frames cut into
// chunks of 64 as the render path cuts them, with the envelope follower and the LFO running before the
// delay as in the product's circuit, through each build of the tape stage the processor runs (the second
// argument: 0 SSE2, 1 AVX2/FMA as the product runs it, with the 32 registers of AVX-512VL where the
// processor has them, 2 AVX2/FMA in 16 registers). The counter "per_frame" is the time per host frame
// ("150n" = 150 ns).
namespace {

constexpr float kRate = 48000.0f;
constexpr int kSeconds = 10;
constexpr int kHostBlock = 512;

enum class Setting { Typical, Shortest, Heaviest };

const StereoSignal& noise() {
    static const StereoSignal signal = [] {
        StereoSignal s(static_cast<std::size_t>(kSeconds * kRate));
        std::mt19937 generator(1);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (int i = 0; i < s.frames(); ++i) {
            s.left[i] = uniform(generator);
            s.right[i] = uniform(generator);
        }
        return s;
    }();
    return signal;
}

void configure(DelayRig& rig, Setting setting, int quality) {
    rig.set(DelayKey::Quality, static_cast<float>(quality));
    rig.set(DelayKey::TimeBase, 8); // "1/8 dot"
    rig.set(DelayKey::Regeneration, 50);
    rig.set(DelayKey::Saturation, 50);
    rig.set(DelayKey::Colour, 3);
    rig.set(DelayKey::LfoDepth, 30);
    rig.set(DelayKey::DuckingMode, 2); // "Medium"
    if (setting == Setting::Typical) return;
    rig.set(DelayKey::TimeBase, 20); // ".001s"
    rig.set(DelayKey::DelayRate, 100);
    if (setting == Setting::Shortest) return;
    // Two octaves more from the key (the tape speed reaches its cap), the LFO on "Rate +" at full depth
    // and the colour with the most flutter.
    rig.set(DelayKey::KeyControl, 1);
    rig.delay->handleEvent(0, 0, 84.0f, 100.0f, 0);
    rig.set(DelayKey::LfoTarget, 1);
    rig.set(DelayKey::LfoDepth, 100);
    rig.set(DelayKey::Colour, 2);
}

void renderNoise(benchmark::State& state, Setting setting) {
    const auto set = state.range(1) == 0 ? DelayInstructionSet::Sse2 : DelayInstructionSet::Avx2Fma;
    const bool wide = state.range(1) == 1 && delayWideRegistersAvailable();
    if (!useDelayInstructionSet(set) || (state.range(1) == 2 && !delayWideRegistersAvailable())) {
        state.SkipWithError("the processor does not run this build");
        return;
    }
    useDelayWideRegisters(wide);
    DelayRig rig(kRate);
    configure(rig, setting, static_cast<int>(state.range(0)));
    const StereoSignal& input = noise();
    StereoSignal output(input.left.size());
    rig.renderInto(input, output, kHostBlock); // settle, and touch every page once
    for (auto _ : state) {
        rig.renderInto(input, output, kHostBlock);
        benchmark::DoNotOptimize(output.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(input.frames()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    useDelayWideRegisters(delayWideRegistersAvailable());
    state.SetLabel(std::string(state.range(0) == 0 ? "Normal" : "High") + (set == DelayInstructionSet::Sse2
                                                                               ? ", SSE2"
                                                                           : wide ? ", AVX2/FMA, 32 registers"
                                                                                  : ", AVX2/FMA"));
}

void typical(benchmark::State& state) {
    renderNoise(state, Setting::Typical);
}
void shortest(benchmark::State& state) {
    renderNoise(state, Setting::Shortest);
}
void heaviest(benchmark::State& state) {
    renderNoise(state, Setting::Heaviest);
}

} // namespace

BENCHMARK(typical)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(shortest)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(heaviest)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
