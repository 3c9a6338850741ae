#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "product/Wendelgram_DelayProcess.h"
#include "support/DelayRig.h"
#include "support/GoldenFile.h"

// The delay's output on a table of settings against reference output kept in
// golden/Wendelgram.delay-reference.txt. The reference was rendered by the signal path as it stood before
// it was split into stages and made faster; any rework of the path must keep its output, so the reference
// changes only on purpose (WENDELGRAM_REGENERATE_GOLDEN=1).
namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 12000;    // 0.25 s: two and a half passes of the ".1s" tape
constexpr int kBurstFrames = 960; // a loud 20 ms burst, then quiet noise under the echoes
constexpr int kEvery = 32;        // frames kept in the reference
const char* const kGoldenName = "Wendelgram.delay-reference.txt";

// Samples of the output are between -4 and 4; this is some 20 float steps of the loudest. The path is a
// long chain of single-precision steps with feedback, so a rework that only reorders roundings drifts
// by a few steps; a changed formula or constant lands far beyond.
constexpr float kTolerance = 2e-6f;

struct Case {
    const char* name;
    std::vector<std::pair<DelayKey, float>> settings;
    float key = 0.0f; // a held note with "Key Control", 0 for none
};

// "Typical" and "Heaviest" are the benchmark's settings on a shorter tape; the others reach every colour,
// routing, ducking mode and LFO target.
std::vector<Case> cases() {
    const std::vector<std::pair<DelayKey, float>> typical = {
        {DelayKey::TimeBase, 18}, {DelayKey::Regeneration, 50}, {DelayKey::Saturation, 50},
        {DelayKey::Colour, 3},    {DelayKey::LfoDepth, 30},     {DelayKey::DuckingMode, 2}};
    auto with = [&](std::vector<std::pair<DelayKey, float>> more) {
        std::vector<std::pair<DelayKey, float>> all = typical;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<std::pair<DelayKey, float>> heaviest = {
        {DelayKey::TimeBase, 20}, {DelayKey::DelayRate, 100}, {DelayKey::KeyControl, 1},
        {DelayKey::LfoTarget, 1}, {DelayKey::LfoDepth, 100},  {DelayKey::Colour, 2}};
    return {
        {"typical Normal", with({{DelayKey::Quality, 0}})},
        {"typical High", with({{DelayKey::Quality, 1}})},
        {"heaviest Normal", with(heaviest), 84.0f},
        {"heaviest High", with([&] {
             auto h = heaviest;
             h.push_back({DelayKey::Quality, 1});
             return h;
         }()),
         84.0f},
        {"colour 1 hot, cross routing, ducked output", with({{DelayKey::Colour, 1},
                                                             {DelayKey::Saturation, 100},
                                                             {DelayKey::Brightness, -60},
                                                             {DelayKey::RoutingIn, 1},
                                                             {DelayKey::RoutingFeedback, 2},
                                                             {DelayKey::InvertFeedback, 1},
                                                             {DelayKey::DuckingMode, 1},
                                                             {DelayKey::DuckingTarget, 1},
                                                             {DelayKey::DuckingThreshold, -30},
                                                             {DelayKey::Quality, 1}})},
        {"colour 5 bright, tap LFO, narrow", with({{DelayKey::Colour, 5},
                                                   {DelayKey::Brightness, 80},
                                                   {DelayKey::LfoTarget, 2},
                                                   {DelayKey::LfoDepth, 60},
                                                   {DelayKey::StereoWidth, 30},
                                                   {DelayKey::Floor, 0},
                                                   {DelayKey::Mix, 100},
                                                   {DelayKey::TapLeft, 60},
                                                   {DelayKey::TapRight, 35}})},
        {"between colours, amplitude LFO, mono in", with({{DelayKey::Colour, 4.5f},
                                                          {DelayKey::LfoTarget, 3},
                                                          {DelayKey::LfoDepthDynamics, -50},
                                                          {DelayKey::RoutingIn, 2},
                                                          {DelayKey::DuckingMode, 3},
                                                          {DelayKey::Regeneration, 95},
                                                          {DelayKey::InputGain, 6},
                                                          {DelayKey::OutputGain, -3},
                                                          {DelayKey::Quality, 1}})},
        {"clean, slower tape, no saturation", with({{DelayKey::Saturation, 0},
                                                    {DelayKey::Colour, 2.2f},
                                                    {DelayKey::DelayRate, -40},
                                                    {DelayKey::DuckingMode, 0},
                                                    {DelayKey::RoutingIn, 4}})},
    };
}

StereoSignal burstInput() {
    StereoSignal input = noiseSignal(kFrames, 0.05f, 12);
    const StereoSignal burst = noiseSignal(kBurstFrames, 0.5f, 11);
    std::copy(burst.left.begin(), burst.left.end(), input.left.begin());
    std::copy(burst.right.begin(), burst.right.end(), input.right.begin());
    return input;
}

// A setting changed after `frame` frames.
struct Change {
    int frame = 0;
    DelayKey key = DelayKey::Freeze;
    float value = 0.0f;
};

// The whole output of a case, with `change` made on the way when its frame is above 0.
StereoSignal renderOutput(const Case& c, Change change = {}) {
    fastRandomReset();
    DelayRig rig(kRate);
    for (const auto& [key, value] : c.settings)
        rig.set(key, value);
    if (c.key > 0.0f) rig.delay->handleEvent(0, 0, c.key, 100.0f, 0);
    const StereoSignal input = burstInput();
    const int at = change.frame;
    if (at <= 0) return rig.render(input);
    const auto part = [&](const StereoSignal& from, int first, int count) {
        StereoSignal s(static_cast<std::size_t>(count));
        std::copy_n(from.left.begin() + first, count, s.left.begin());
        std::copy_n(from.right.begin() + first, count, s.right.begin());
        return s;
    };
    StereoSignal before = rig.render(part(input, 0, at));
    rig.set(change.key, change.value);
    const StereoSignal after = rig.render(part(input, at, kFrames - at));
    before.left.insert(before.left.end(), after.left.begin(), after.left.end());
    before.right.insert(before.right.end(), after.right.begin(), after.right.end());
    return before;
}

// The output, every kEvery-th frame, one line per frame: "frame left right".
std::string render(const Case& c) {
    const StereoSignal output = renderOutput(c);
    std::ostringstream text;
    text << "# " << c.name << "\n";
    char line[80];
    for (int i = 0; i < kFrames; i += kEvery) {
        std::snprintf(line, sizeof line, "%d %.9g %.9g\n", i, static_cast<double>(output.left[i]),
                      static_cast<double>(output.right[i]));
        text << line;
    }
    return text.str();
}

struct Row {
    int frame = 0;
    float left = 0.0f;
    float right = 0.0f;
};

std::vector<Row> rowsOf(const std::string& section) {
    std::vector<Row> rows;
    std::istringstream lines(section);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        Row row;
        std::istringstream(line) >> row.frame >> row.left >> row.right;
        rows.push_back(row);
    }
    return rows;
}

// The golden text cut into its cases' sections.
std::vector<std::string> sections(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '#') out.emplace_back();
        if (!out.empty()) out.back() += line + "\n";
    }
    return out;
}

bool regenerating() {
    const char* regenerate = std::getenv("WENDELGRAM_REGENERATE_GOLDEN");
    return regenerate != nullptr && std::string(regenerate) == "1";
}

} // namespace

TEST(DelayReference, OutputMatchesTheReferenceOnATableOfSettings) {
    const std::vector<Case> table = cases();
    if (regenerating()) {
        std::string all;
        for (const Case& c : table)
            all += render(c);
        expectMatchesGolden(kGoldenName, all);
        return;
    }
    const std::vector<std::string> expected = sections(readGolden(kGoldenName));
    ASSERT_EQ(expected.size(), table.size());
    // Every build of the tape stage the processor runs, each against the same reference.
    const DelayInstructionSet chosen = delayInstructionSet();
    for (const DelayInstructionSet set : {DelayInstructionSet::Sse2, DelayInstructionSet::Avx2Fma}) {
        if (!useDelayInstructionSet(set)) continue;
        const char* const setName = set == DelayInstructionSet::Sse2 ? "SSE2" : "AVX2/FMA";
        for (std::size_t k = 0; k < table.size(); ++k) {
            const std::vector<Row> want = rowsOf(expected[k]);
            const std::vector<Row> got = rowsOf(render(table[k]));
            ASSERT_EQ(got.size(), want.size()) << table[k].name;
            float largest = 0.0f;
            int at = 0;
            for (std::size_t i = 0; i < want.size(); ++i) {
                const float difference =
                    std::max(std::fabs(got[i].left - want[i].left), std::fabs(got[i].right - want[i].right));
                if (difference > largest) {
                    largest = difference;
                    at = want[i].frame;
                }
            }
            EXPECT_LE(largest, kTolerance) << setName << ", " << table[k].name << ", frame " << at;
        }
    }
    useDelayInstructionSet(chosen);
}

// The output bit for bit: every sample of every case of the table (and of some with a setting changed
// after the burst: "Freeze" switched on, a longer tape, a slower one) per build of the tape stage, hashed,
// against golden/Wendelgram.delay-bits.txt. Reworks that only make the path faster must leave every bit as it
// was; the file was written by the path before them and changes only on purpose
// (WENDELGRAM_REGENERATE_GOLDEN=1 on a processor with AVX2 and FMA).
namespace {

const char* const kBitsGoldenName = "Wendelgram.delay-bits.txt";

// FNV-1a over the bits of both sides' samples.
uint64_t hashOf(const StereoSignal& s) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::vector<float>* side : {&s.left, &s.right}) {
        for (const float sample : *side) {
            uint32_t bits = 0;
            std::memcpy(&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte) {
                hash ^= (bits >> (8 * byte)) & 0xFFu;
                hash *= 0x100000001b3ull;
            }
        }
    }
    return hash;
}

// One line per build and case: "<build>: <case>: <hash>".
std::string bitsLines(DelayInstructionSet set) {
    const char* const setName = set == DelayInstructionSet::Sse2 ? "SSE2" : "AVX2/FMA";
    std::vector<std::pair<Case, Change>> table;
    for (const Case& c : cases())
        table.emplace_back(c, Change{});
    const std::vector<Case> all = cases();
    const int after = kBurstFrames * 2;
    table.emplace_back(Case{"typical High, frozen", all[1].settings}, Change{after, DelayKey::Freeze, 1});
    table.emplace_back(Case{"heaviest High, frozen", all[3].settings, all[3].key},
                       Change{after, DelayKey::Freeze, 1});
    table.emplace_back(Case{"heaviest Normal, then a longer tape", all[2].settings, all[2].key},
                       Change{after, DelayKey::TimeBase, 18});
    table.emplace_back(Case{"heaviest High, then a slower tape", all[3].settings, all[3].key},
                       Change{after, DelayKey::DelayRate, -60});
    std::string text;
    char line[160];
    for (const auto& [c, change] : table) {
        std::snprintf(line, sizeof line, "%s: %s: %016llx\n", setName, c.name,
                      static_cast<unsigned long long>(hashOf(renderOutput(c, change))));
        text += line;
    }
    return text;
}

} // namespace

TEST(DelayReference, OutputIsBitIdenticalToTheRecordedOutputForEveryBuildOfTheTapeStage) {
    const DelayInstructionSet chosen = delayInstructionSet();
    std::string actual;
    std::string expected;
    const std::string golden = regenerating() ? std::string() : readGolden(kBitsGoldenName);
    for (const DelayInstructionSet set : {DelayInstructionSet::Sse2, DelayInstructionSet::Avx2Fma}) {
        if (!useDelayInstructionSet(set)) continue;
        actual += bitsLines(set);
    }
    useDelayInstructionSet(chosen);
    if (regenerating()) {
        expectMatchesGolden(kBitsGoldenName, actual);
        return;
    }
    // Only the lines of the builds this processor runs are compared. Which multiplications and additions the
    // AVX2 build fuses is the optimiser's choice, so its lines hold for optimised builds only.
#ifdef __OPTIMIZE__
    constexpr bool kFusedAsShipped = true;
#else
    constexpr bool kFusedAsShipped = false;
#endif
    const bool avx2Compared = kFusedAsShipped && delayInstructionSetAvailable(DelayInstructionSet::Avx2Fma);
    std::istringstream lines(golden);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("AVX2/FMA", 0) != 0 || avx2Compared) expected += line + "\n";
    }
    std::istringstream actualLines(actual);
    std::string compared;
    while (std::getline(actualLines, line)) {
        if (line.rfind("AVX2/FMA", 0) != 0 || avx2Compared) compared += line + "\n";
    }
    EXPECT_EQ(compared, expected);
}

// With AVX-512VL the AVX2/FMA build runs in 32 vector registers (the recorded lines above then check that
// one); its 16-register form, which processors without AVX-512VL run, must give the same bits.
TEST(DelayReference, AvxBuildGivesTheSameBitsInSixteenAndThirtyTwoRegisters) {
    if (!delayWideRegistersAvailable() || !delayInstructionSetAvailable(DelayInstructionSet::Avx2Fma))
        GTEST_SKIP() << "the processor has no AVX-512VL";
    const DelayInstructionSet chosen = delayInstructionSet();
    useDelayInstructionSet(DelayInstructionSet::Avx2Fma);
    useDelayWideRegisters(true);
    const std::string wide = bitsLines(DelayInstructionSet::Avx2Fma);
    useDelayWideRegisters(false);
    const std::string narrow = bitsLines(DelayInstructionSet::Avx2Fma);
    useDelayWideRegisters(true);
    useDelayInstructionSet(chosen);
    EXPECT_EQ(wide, narrow);
}
