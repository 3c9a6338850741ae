#pragma once

#include <cstdint>

struct RenderContext;

// The use counts of modulation source numbers 1 to 64 and the render context's two usage words, which
// carry the bit of every source in use: source n (1-23) is mantissa bit n-1 of the first word, n (24-46)
// bit n-24 of the second, and the words stay floats in [1, 2). A source marked used for good keeps its bit
// whatever the counts do. Without a context only the counts change. The parameter manager holds it and
// calls it as its class comment says: the setting thread, and the audio thread for a recount.
class AM_ModSourceUsage {
public:
    static constexpr int32_t kMaxCountedSources = 64;

    // Source number `source` (1 to 64) counts as used for good.
    void markUsed(RenderContext* context, int32_t source);
    // One more use of `source` (`acquire`) or one fewer; its bit follows whether any remain.
    void change(RenderContext* context, int32_t source, bool acquire);
    // Starts a recount: the usage words keep only the sources used for good, every other count is 0.
    void beginRecount(RenderContext& context);

private:
    static constexpr int32_t kPermanentUse = 255;

    static void setBit(RenderContext* context, int32_t source, bool used);

    int32_t counts[kMaxCountedSources] = {};
};
