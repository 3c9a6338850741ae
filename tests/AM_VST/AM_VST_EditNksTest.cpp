// The controller assignments the effect sends an NKS host, read back by an independent message-pack
// decoder (Python's).

#include "AM_VST/common/AM_VST_Edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/TimerService.h"
#include "presets/nks/AM_ControllerLayout.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/NksPagesJson.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/Vst2FakeHost.h"

namespace {

// Listing the unpacker takes in the whole file, so a second value behind the first trips the
// assert and the script exits with a nonzero status. With raw=False strings decode to text, which
// json can print.
constexpr const char* kDecoder = R"(import json, msgpack, sys
data = open(sys.argv[1], 'rb').read()
unpacker = msgpack.Unpacker(raw=False)
unpacker.feed(data)
items = list(unpacker)
assert len(items) == 1, 'one message-pack value, and nothing behind it'
print(json.dumps(items[0]))
)";

} // namespace

TEST(Vst2EffectNks, TheControllerAssignmentsDecodeAsTheProductsPages) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    Vst2FakeHost host;
    // Without this the effect would send the host no vendor messages.
    host.canDoNks = true;
    AM_VST_Edit effect(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
    // The callback only notes that the assignments are due; the idle call after it, on the host's
    // thread, sends them.
    effect.engineCallback(5, 0);
    effect.getAEffect()->dispatcher(effect.getAEffect(), vst2::effEditIdle, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(host.vendorMessages.size(), 1u);
    const Vst2FakeHost::VendorMessage& message = host.vendorMessages[0];
    EXPECT_EQ(message.index, AM_VST_Edit::kMessageControllerAssignments);
    EXPECT_EQ(message.value, static_cast<intptr_t>(message.bytes.size()));
    EXPECT_EQ(message.bytes, effect.getControllerAssignments());

    std::vector<AM_ControllerLayoutPage> pages;
    effect.getEngine()->createControllerLayout(5, 8, pages);
    // Empty pages on both sides would match and prove nothing.
    ASSERT_FALSE(pages.empty());
    TempFolder folder("vst2-nks");
    const ProgramRun run =
        runProgram("/usr/bin/python3", {folder.write("decode.py", kDecoder).string(),
                                        folder.write("pages.msgpack", message.bytes).string()});
    // A failed assert or a missing msgpack module ends up here, with Python's traceback in the
    // error text.
    ASSERT_EQ(run.status, 0) << run.err;
    // The comparison is textual, so pagesJson has to match the spacing and key order of
    // json.dumps; the newline is the one print adds.
    EXPECT_EQ(run.out, pagesJson(pages) + "\n");
}
