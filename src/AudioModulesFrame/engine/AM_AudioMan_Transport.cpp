// The render's transport: the host's transport taken in once per block, and the song position advanced chunk
// by chunk.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/dsp/AM_math.h"

namespace {

constexpr int32_t kBarStepLimit = 100001;
constexpr double kSlowTempo = 10.0; // BPM below which the multi-channel path's transport logs
constexpr double kStoppedBarReach =
    16.0; // quarters ahead that count as the bar end while the host is stopped

// Quarters the chunk of `frames` frames advances at the host tempo.
double chunkQuarters(const RenderContext& ctx, int32_t frames) {
    return ctx.tempo / 60.0 * frames * ctx.inverseSampleRateDouble;
}

// The end position and the swing fields of a chunk of `frames` frames that starts at currentQuarter.
void advanceQuarters(RenderContext& ctx, int32_t frames) {
    const double position = ctx.currentQuarter;
    const double quarters = chunkQuarters(ctx, frames);
    ctx.endQuarter = position + quarters;
    if (ctx.swing <= 0.0f) {
        ctx.quarterAdvance = quarters;
        ctx.swingTempo = ctx.tempo;
        ctx.swingCycle = position;
        ctx.swingGate = 1.0f;
        ctx.swingPhase = 0.5;
        ctx.swingShapedPhase = 0.5;
        return;
    }
    const int32_t base = std::clamp(ctx.swingBase, 0, static_cast<int32_t>(std::size(kSwingRates)) - 1);
    const double cyclesPerQuarter = kSwingRates[base] * 0.5;
    double offset = position;
    if (ctx.swingReferenceSet != 0) {
        for (int32_t i = 0; position < ctx.swingReference && i < kBarStepLimit; ++i) {
            ctx.swingReference -= 1.0 / cyclesPerQuarter;
            ctx.swingCycle = position;
        }
        offset = position - ctx.swingReference;
    }
    const double cycles = (offset + quarters) * cyclesPerQuarter;
    const double wholeCycles = std::floor(cycles);
    double phase = cycles - wholeCycles;
    if (phase < 0.0) phase += 1.0;
    ctx.swingPhase = phase;
    const double shape = ((0.5 - ctx.swing * 0.005) * 0.5 + 0.25 - 0.5) * -4.0;
    const double shaped = (shape * phase + (1.0 - shape)) * phase;
    ctx.swingShapedPhase = shaped;
    ctx.swingGate = shaped > 0.5 ? 1.0f : 0.0f;
    ctx.swingCycle = std::max(ctx.swingCycle, wholeCycles);
    ctx.quarterAdvance = shaped + wholeCycles - ctx.swingCycle;
    ctx.swingTempo =
        std::max(ctx.quarterAdvance * 60.0 / (frames * ctx.inverseSampleRateDouble * cyclesPerQuarter), 1.0);
}

} // namespace

// The bar end counts as reached when the chunk gets there; a position already past it (a stopped host's
// position does not move on) looks 16 quarters ahead instead.
void advanceSongPosition(RenderContext& ctx, int32_t frames) {
    const double position = ctx.currentQuarter;
    ctx.subBlocksInChunk = frames / AM_SIZE_CHUNK;
    ctx.subBlocksLeft = std::max(ctx.subBlocksLeft - ctx.subBlocksInChunk, 0);
    const double barEnd = ctx.barStartQuarter + ctx.quartersPerBar;
    ctx.barCrossed =
        position + chunkQuarters(ctx, frames) >= (position > barEnd ? position + kStoppedBarReach : barEnd)
            ? 1
            : 0;
    advanceQuarters(ctx, frames);
}

// The multi-channel path's transport: the bar end counts only while the host plays, a stopped host looks 16
// quarters ahead. A tempo below 10 BPM is logged once until the tempo recovers (the audio thread must not log
// every chunk).
void AM_AudioMan::updateTransport(int32_t frames) {
    if (renderContext == nullptr) return;
    RenderContext& ctx = *renderContext;
    const bool slow = ctx.tempo < kSlowTempo;
    if (slow && !slowTempoLogged) AM_STD::debugPrintf("bpm < 10.0 - %f", ctx.tempo);
    slowTempoLogged = slow;
    const double position = ctx.currentQuarter;
    ctx.subBlocksInChunk = frames / AM_SIZE_CHUNK;
    const double reach =
        ctx.hostPlaying != 0 ? ctx.barStartQuarter + ctx.quartersPerBar : position + kStoppedBarReach;
    ctx.barCrossed = position + chunkQuarters(ctx, frames) >= reach ? 1 : 0;
    advanceQuarters(ctx, frames);
}

// A bar length that is not positive is taken as 4 quarters before anything is computed from it.
void setCurrentQuarter(RenderContext* ctx, double inQuarter, double barStart, bool playing) {
    if (ctx->quartersPerBar <= 0.0f) ctx->quartersPerBar = kDefaultQuartersPerBar;
    ctx->barStartQuarter = barStart;
    const bool started = playing && ctx->hostPlaying == 0;
    if (started)
        AM_STD::debugPrintf("HostPlaying changed: inQuarter: %.6f, lastQuarter %.6f currentQuarter %.6f \n",
                            inQuarter, ctx->lastQuarter, ctx->currentQuarter);
    ctx->hostPlaying = playing ? 1 : 0;
    const double barLength = ctx->quartersPerBar;
    if (inQuarter == ctx->lastQuarter && !started) {
        ctx->barStartQuarter = std::floor(ctx->currentQuarter / barLength) * barLength;
        return;
    }
    ctx->currentQuarter = inQuarter;
    ctx->lastQuarter = inQuarter;
    for (int32_t steps = 0; ctx->barStartQuarter > inQuarter; ++steps) {
        if (steps == kBarStepLimit) {
            AM_STD::debugPrint("setCurrentQuarter - this must be endless");
            AM_STD::debugPrintf("UpBeatQuarter %f", ctx->barStartQuarter);
            AM_STD::debugPrintf("inQuarter %f", inQuarter);
            AM_STD::debugPrintf("QuartersPerBar %f", barLength);
            return;
        }
        ctx->barStartQuarter -= barLength;
    }
}

// Positions that are not finite numbers would poison every position the render derives from them.
void takeHostTransport(RenderContext& ctx, const AM_HostTransport& host) {
    ctx.tempo = tempoOrDefault(host.tempo);
    ctx.quartersPerBar = quartersPerBarOf(host.numerator, host.denominator);
    ctx.loopActive = host.loopActive ? 1 : 0;
    ctx.loopStart = AM_math::finiteOrZero(host.loopStart);
    ctx.loopEnd = AM_math::finiteOrZero(host.loopEnd);
    setCurrentQuarter(&ctx, AM_math::finiteOrZero(host.position), AM_math::finiteOrZero(host.barStart),
                      host.playing);
}
