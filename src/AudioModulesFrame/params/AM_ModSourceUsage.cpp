// The modulation sources' use counts and the render context's usage words.
#include "AudioModulesFrame/params/AM_ModSourceUsage.h"

#include <bit>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"

// Counts the uses of each modulation source and shows the result as one bit per source in two
// floats of the render context. change and markUsed keep the counts and call setBit where a bit
// must follow; beginRecount clears both before uses are counted again.
void AM_ModSourceUsage::setBit(RenderContext* context, int32_t source, bool used) {
    if (context == nullptr || source < 1 || source > kMaxModSourceNumbers) return;
    const int32_t word = source <= 23 ? 0 : 1;
    const uint32_t bit = 1u << (source <= 23 ? source - 1 : source - 24);
    uint32_t bits = std::bit_cast<uint32_t>(context->modUsageBits[word]);
    bits = used ? bits | bit : bits & ~bit;
    context->modUsageBits[word] = std::bit_cast<float>(bits);
}

void AM_ModSourceUsage::markUsed(RenderContext* context, int32_t source) {
    if (source < 1 || source > kMaxCountedSources) return;
    counts[source - 1] = kPermanentUse;
    setBit(context, source, true);
}

void AM_ModSourceUsage::change(RenderContext* context, int32_t source, bool acquire) {
    if (source < 1 || source > kMaxCountedSources) return;
    int32_t& count = counts[source - 1];
    if (count == kPermanentUse) {
        setBit(context, source, true);
        return;
    }
    if (acquire) {
        if (count++ == 0) setBit(context, source, true);
        return;
    }
    // A release at count 0 gives -1 and is put back to 0, so the next acquire still finds 0 and
    // sets the bit.
    if (--count > 0) return;
    count = 0;
    setBit(context, source, false);
}

void AM_ModSourceUsage::beginRecount(RenderContext& context) {
    // 1.0f has an all-zero mantissa, so this clears every source bit at once.
    context.modUsageBits[0] = 1.0f;
    context.modUsageBits[1] = 1.0f;
    for (int32_t source = 1; source <= kMaxCountedSources; ++source) {
        if (counts[source - 1] == kPermanentUse)
            setBit(&context, source, true);
        else
            counts[source - 1] = 0;
    }
}
