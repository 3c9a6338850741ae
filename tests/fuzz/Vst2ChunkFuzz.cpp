#include <cstdint>
#include <cstring>
#include <memory>

#include "AM_VST/common/AM_VST_Edit.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"

#include "../support/Vst2FakeHost.h"

namespace {

// One effect of the product, as a host holds it, for every run.
struct Instance {
    Instance() {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        effect = std::make_unique<AM_VST_Edit>(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
    }
    Vst2FakeHost host;
    std::unique_ptr<AM_VST_Edit> effect;
};

} // namespace

// The first byte chooses a bank or a preset chunk; the rest is the chunk a host hands back, from an
// exact-size copy so that the sanitizers see any read past its length. The effect must still write its
// state afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    static Instance instance;
    const auto copy = std::make_unique<char[]>(size - 1);
    std::memcpy(copy.get(), data + 1, size - 1);
    instance.effect->setChunk(copy.get(), static_cast<int32_t>(size - 1), (data[0] & 1) != 0);
    void* written = nullptr;
    if (instance.effect->getChunk(&written, false) <= 0 || written == nullptr) __builtin_trap();
    return 0;
}
