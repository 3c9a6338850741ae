#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/draw/AM_AGG_Context.h"

// Shortening long texts to a label's width: a preset comment or a path pasted into a text field may
// hold megabytes. elideText should take at most 5 ms for 20 KB and 200 ms for 1 MB; fitText at most
// what measuring the text once takes. The argument is the text's length in bytes.
namespace {

constexpr float kLabelWidth = 200;

// Words with a few two-byte characters, repeated to `bytes` (cut at a character boundary).
std::string longText(int64_t bytes) {
    const std::string words = "Tape delay \xC3\xBC"
                              "ber alles, the quick brown fox jumps over the lazy dog. ";
    std::string text;
    while (text.size() + words.size() <= static_cast<size_t>(bytes))
        text += words;
    text.append(static_cast<size_t>(bytes) - text.size(), 'x');
    return text;
}

struct Label {
    Label() : context(300, 40) {
        context.setFont(&font);
        context.setFontSize(9);
        context.setTextAntialiasing(true);
    }
    AM_Font font{nullptr, "Vera", std::filesystem::path(WENDELGRAM_FONTS_DIR) / "Vera.ttf"};
    AM_AGG_Context context;
};

// The shortening as it was before the search, one character dropped and the whole rest measured per
// step: kept here only as the reference the search is measured against.
std::string elideOneByOne(AM_Context& context, const char* text, float maxWidth) {
    std::string result = text;
    std::string rest = text;
    while (context.getTextWidth(result.c_str()) - 8 > maxWidth && !rest.empty()) {
        const auto lead = static_cast<uint8_t>(rest[0]);
        rest.erase(0, lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1);
        result = "..." + rest;
    }
    return result;
}

void elideText(benchmark::State& state) {
    Label label;
    const std::string text = longText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(label.context.elideText(text.c_str(), kLabelWidth));
}

void elideTextOneByOne(benchmark::State& state) {
    Label label;
    const std::string text = longText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(elideOneByOne(label.context, text.c_str(), kLabelWidth));
}

void fitText(benchmark::State& state) {
    Label label;
    const std::string text = longText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(label.context.fitText(text.c_str(), kLabelWidth));
}

} // namespace

BENCHMARK(elideText)->Arg(1 << 10)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
// The reference grows with the square of the length: 20 KB takes seconds, 1 MB hours.
BENCHMARK(elideTextOneByOne)
    ->Arg(1 << 10)
    ->Arg(4 << 10)
    ->Arg(20 << 10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fitText)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
