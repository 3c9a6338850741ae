// The modulation sources' use counts on their own: what a recount keeps, and counts without a context.
#include "AudioModulesFrame/params/AM_ModSourceUsage.h"

#include <bit>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"

namespace {

uint32_t usageWordBits(float word) {
    return std::bit_cast<uint32_t>(word) & 0x7FFFFFu;
}

// A recount keeps only the sources used for good; the counts of the others start again from nothing, so one
// release after the recount does not take a source's bit away from its next use.
TEST(ModSourceUsage, ARecountKeepsOnlyTheSourcesUsedForGood) {
    RenderContext ctx{};
    ctx.modUsageBits[0] = ctx.modUsageBits[1] = 1.0f;
    AM_ModSourceUsage usage;
    usage.markUsed(&ctx, 2);
    usage.change(&ctx, 5, true);
    usage.change(&ctx, 5, true);
    usage.change(&ctx, 25, true);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[0]), 0x12u);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[1]), 0x2u);

    usage.beginRecount(ctx);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[0]), 0x2u);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[1]), 0u);
    usage.change(&ctx, 5, false);
    usage.change(&ctx, 5, true);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[0]), 0x12u);
    usage.change(&ctx, 2, false);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[0]), 0x12u) << "used for good";
}

// Before the manager has its render context the counts still count; the words follow at the first recount.
TEST(ModSourceUsage, WithoutAContextOnlyTheCountsChange) {
    AM_ModSourceUsage usage;
    usage.markUsed(nullptr, 40);
    usage.change(nullptr, 3, true);
    RenderContext ctx{};
    usage.beginRecount(ctx);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[0]), 0u);
    EXPECT_EQ(usageWordBits(ctx.modUsageBits[1]), 1u << 16);
}

} // namespace
