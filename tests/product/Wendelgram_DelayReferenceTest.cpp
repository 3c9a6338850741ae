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
// golden/Wendelgram.delay-reference.txt, and the builds of its tape stage against each other. The reference
// was rendered by the signal path as it stood before it was split into stages and made faster; any rework
// of the path must keep its output, so the reference changes only on purpose
// (WENDELGRAM_REGENERATE_GOLDEN=1).
//
// The output is not the same bit for bit on every processor: the path divides and takes square roots from
// the processor's reciprocal estimates (rcpps, rsqrtps) refined by a Newton step, and those estimates come
// from tables that differ between processor makes and generations. So the recorded output is compared
// within a tolerance, and bit for bit only builds that run the same operations in the same run.
namespace {

constexpr float kReferenceRate = 48000.0f;
constexpr int kFrames = 12000;    // 0.25 s: two and a half passes of the ".1s" tape
constexpr int kBurstFrames = 960; // a loud 20 ms burst, then quiet noise under the echoes
constexpr int kEvery = 32;        // frames kept in the reference
const char* const kGoldenName = "Wendelgram.delay-reference.txt";

// Samples of the output are between -4 and 4; this is some 20 float steps of the loudest. The path is a
// long chain of single-precision steps with feedback, so a rework that only reorders roundings, the FMA
// build's fused steps and another processor's reciprocal estimates each drift by a few steps; a changed
// formula or constant lands far beyond.
// The estimates: both makers keep rcpps and rsqrtps within a relative error of 1.5 * 2^-12, and the Newton
// step that follows each squares that to about one float step. Run with every estimate pushed to either
// end of that bound, or replaced by an exact division and square root, the table stays within 1.35e-6 of
// the reference (recorded on one maker's processor, checked on the other's), as it does unchanged.
constexpr float kTolerance = 2e-6f;

// A setting changed after `frame` frames; none when frame is 0.
struct Change {
    int frame = 0;
    DelayKey key = DelayKey::Freeze;
    float value = 0.0f;
};

struct Case {
    const char* name;
    std::vector<std::pair<DelayKey, float>> settings;
    float key = 0.0f; // a held note with "Key Control", 0 for none
    Change change{};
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

// The table, then some of its cases with a setting changed after the burst: "Freeze" switched on, a longer
// tape, a slower one.
std::vector<Case> allCases() {
    std::vector<Case> all = cases();
    const Case typicalHigh = all[1], heaviestNormal = all[2], heaviestHigh = all[3];
    const int after = kBurstFrames * 2;
    all.push_back({"typical High, frozen", typicalHigh.settings, 0.0f, {after, DelayKey::Freeze, 1}});
    all.push_back(
        {"heaviest High, frozen", heaviestHigh.settings, heaviestHigh.key, {after, DelayKey::Freeze, 1}});
    all.push_back({"heaviest Normal, then a longer tape",
                   heaviestNormal.settings,
                   heaviestNormal.key,
                   {after, DelayKey::TimeBase, 18}});
    all.push_back({"heaviest High, then a slower tape",
                   heaviestHigh.settings,
                   heaviestHigh.key,
                   {after, DelayKey::DelayRate, -60}});
    return all;
}

StereoSignal burstInput() {
    StereoSignal input = noiseSignal(kFrames, 0.05f, 12);
    const StereoSignal burst = noiseSignal(kBurstFrames, 0.5f, 11);
    std::copy(burst.left.begin(), burst.left.end(), input.left.begin());
    std::copy(burst.right.begin(), burst.right.end(), input.right.begin());
    return input;
}

// The whole output of a case, with its change made on the way.
StereoSignal renderOutput(const Case& c) {
    fastRandomReset();
    DelayRig rig(kReferenceRate);
    for (const auto& [key, value] : c.settings)
        rig.set(key, value);
    if (c.key > 0.0f) rig.delay->handleEvent(0, 0, c.key, 100.0f, 0);
    const StereoSignal input = burstInput();
    const Change& change = c.change;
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
    const std::vector<Case> table = allCases();
    const DelayInstructionSet chosen = delayInstructionSet();
    if (regenerating()) {
        // The reference comes from the plain build, which every processor runs.
        useDelayInstructionSet(DelayInstructionSet::Sse2);
        std::string all;
        for (const Case& c : table)
            all += render(c);
        useDelayInstructionSet(chosen);
        expectMatchesGolden(kGoldenName, all);
        return;
    }
    const std::vector<std::string> expected = sections(readGolden(kGoldenName));
    ASSERT_EQ(expected.size(), table.size());
    // Every build of the tape stage the processor runs, each against the same reference.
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

// The output bit for bit, hashed: every sample of every case of the table.
namespace {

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

// One line per case: "<case>: <hash>", in the build chosen now.
std::string bitsLines(const std::vector<Case>& table = allCases()) {
    std::string text;
    char line[160];
    for (const Case& c : table) {
        std::snprintf(line, sizeof line, "%s: %016llx\n", c.name,
                      static_cast<unsigned long long>(hashOf(renderOutput(c))));
        text += line;
    }
    return text;
}

} // namespace

// With AVX-512VL the AVX2/FMA build runs in 32 vector registers; its 16-register form, which processors
// without AVX-512VL run, performs the same operations and must give the same bits.
TEST(DelayReference, AvxBuildGivesTheSameBitsInSixteenAndThirtyTwoRegisters) {
    if (!delayWideRegistersAvailable() || !delayInstructionSetAvailable(DelayInstructionSet::Avx2Fma))
        GTEST_SKIP() << "the processor has no AVX-512VL";
    const DelayInstructionSet chosen = delayInstructionSet();
    useDelayInstructionSet(DelayInstructionSet::Avx2Fma);
    useDelayWideRegisters(true);
    const std::string wide = bitsLines();
    useDelayWideRegisters(false);
    const std::string narrow = bitsLines();
    useDelayWideRegisters(true);
    useDelayInstructionSet(chosen);
    EXPECT_EQ(wide, narrow);
}

// Where the tape plays back entries written before the block, the audio loop runs a modulation step's
// playback halves ahead of its record halves: the same operations in another order, which must give the
// same bits as one sample after another in every build.
TEST(DelayReference, PlaybackAheadGivesTheSameBitsAsOneSampleAfterAnother) {
    // The table, and ramps that move while the playback halves run ahead: a regeneration and a tape speed
    // changed after the burst.
    std::vector<Case> table = allCases();
    const Case typicalNormal = table[0], typicalHigh = table[1];
    table.push_back({"typical Normal, then more regeneration",
                     typicalNormal.settings,
                     0.0f,
                     {kBurstFrames * 2, DelayKey::Regeneration, 80}});
    table.push_back({"typical High, then a faster tape",
                     typicalHigh.settings,
                     0.0f,
                     {kBurstFrames * 2, DelayKey::DelayRate, 30}});
    const DelayInstructionSet chosen = delayInstructionSet();
    const bool wide = delayWideRegisters();
    struct Build {
        DelayInstructionSet set;
        bool wideRegisters;
        const char* name;
    };
    for (const Build build : {Build{DelayInstructionSet::Sse2, false, "SSE2"},
                              Build{DelayInstructionSet::Avx2Fma, false, "AVX2/FMA"},
                              Build{DelayInstructionSet::Avx2Fma, true, "AVX2/FMA, 32 registers"}}) {
        if (!useDelayInstructionSet(build.set) || !useDelayWideRegisters(build.wideRegisters)) continue;
        useDelayPlaybackAhead(false);
        const std::string oneAfterAnother = bitsLines(table);
        useDelayPlaybackAhead(true);
        EXPECT_EQ(bitsLines(table), oneAfterAnother) << build.name;
    }
    useDelayWideRegisters(wide);
    useDelayInstructionSet(chosen);
}
