// The built VST3 bundle driven through its interfaces by four host threads at once: an audio thread with
// 64-frame blocks, note events and automation, a thread setting parameters through the edit controller, a
// thread getting and setting the component's state, and a thread that stops processing to change the sample
// rate and largest block. Under ThreadSanitizer any data race between these host calls fails the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "support/HostStress.h"
#include "support/TemporaryPluginFolder.h"
#include "support/Vst3TestHost.h"

using namespace vst3test;

namespace {

// One initialized instance with its interfaces.
class Instance {
public:
    // The component, processor and controller pointers each hold a reference of their own, which
    // the destructor gives back. The && chain calls initialize only once all the interfaces are
    // there, so ready also means that the instance was initialized.
    explicit Instance(LoadedBundle& bundle) {
        component = bundle.createComponent();
        processor = query<vst3::IAudioProcessor>(component, vst3::kIAudioProcessorIid);
        controller = query<vst3::IEditController>(component, vst3::kIEditControllerIid);
        ready = component != nullptr && processor != nullptr && controller != nullptr &&
                component->initialize(&host) == vst3::kResultOk;
    }
    // Teardown runs in the reverse order of start: processing off, inactive, terminate, then the
    // references. The component's reference goes last.
    ~Instance() {
        if (ready) {
            processor->setProcessing(0);
            component->setActive(0);
        }
        if (component != nullptr) component->terminate();
        if (controller != nullptr) controller->release();
        if (processor != nullptr) processor->release();
        if (component != nullptr) component->release();
    }
    // A copy would release the same raw pointers a second time in its destructor.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    static bool accepted(vst3::tresult result) {
        return result == vst3::kResultOk || result == vst3::kNotImplemented;
    }

    // setProcessing may answer kNotImplemented, which the interface allows.
    bool start(double rate, int32_t maxBlock) {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxBlock, rate};
        // The order matters: the setup is given while the component is inactive, then it is
        // activated, then processing is switched on. The chain ends at the first step refused.
        return processor->setupProcessing(setup) == vst3::kResultOk &&
               component->setActive(1) == vst3::kResultOk && accepted(processor->setProcessing(1));
    }
    bool stop() {
        return accepted(processor->setProcessing(0)) && component->setActive(0) == vst3::kResultOk;
    }

    // The plug-in gets this member's address in initialize. Members outlive the destructor's body,
    // so the host object is still there during terminate.
    HostApplication host{"Stress Host"};
    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    bool ready = false;
};

TEST(Vst3PluginThreads, FourHostThreadsAtOnceRaceNowhere) {
    // The folder, the loaded bundle and the instance are declared in this order so that they go
    // away in reverse: the instance is released before its library, and the library before its
    // files.
    const TemporaryPluginFolder installed{WENDELGRAM_VST3_BUNDLE "/Contents/x86_64-linux/Wendelgram.so",
                                          "Wendelgram.vst3/Contents/x86_64-linux"};
    LoadedBundle bundle(installed.path().native() + "/Wendelgram.vst3");
    ASSERT_NE(bundle.factory, nullptr);
    Instance instance(bundle);
    ASSERT_TRUE(instance.ready);
    // Parameters are listed by index but set by id, so the ids are gathered first. Read-only
    // parameters are left out, as a host does not set them.
    std::vector<vst3::ParamID> ids;
    for (int32_t i = 0; i < instance.controller->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        if (instance.controller->getParameterInfo(i, info) == vst3::kResultOk &&
            (info.flags & vst3::ParameterInfo::kIsReadOnly) == 0)
            ids.push_back(info.id);
    }
    ASSERT_FALSE(ids.empty());
    ASSERT_TRUE(instance.start(48000.0, 512));

    // Each flag is written by one action only, so the test's own bookkeeping adds no race between
    // the threads. They are read after the run has returned.
    bool allFinite = true;
    bool everyStateCycled = true;
    bool everyReconfigurationTaken = true;
    StereoBlock io(hoststress::kBlockFrames);
    hoststress::Actions actions;
    actions.renderBlock = [&](int32_t block) {
        EventList events;
        if (const int32_t change = hoststress::noteChange(block); change != 0)
            events.events.push_back(change > 0 ? noteOn(0, 0, 60, 0.8f) : noteOff(0, 0, 60));
        for (int32_t i = 0; i < hoststress::kBlockFrames; ++i) {
            // The phase counts on from block to block, so the sine has no jump at a block's edge:
            // frame 3 of block 2 is sample 131.
            io.inLeft[static_cast<std::size_t>(i)] =
                0.25f * std::sin(static_cast<float>(block * 64 + i) * 0.05f);
            io.inRight[static_cast<std::size_t>(i)] = io.inLeft[static_cast<std::size_t>(i)];
        }
        // Automation also arrives with the block, as a host plays it back.
        ParameterChanges automation;
        // Every fourth block automates the next id: blocks 0, 4 and 8 take ids 0, 1 and 2,
        // wrapping at the end of the list.
        if (block % 4 == 0)
            automation.add(ids[static_cast<std::size_t>(block / 4) % ids.size()], 0,
                           hoststress::normalizedValue(static_cast<uint32_t>(block)));
        io.data.inputEvents = &events;
        io.data.inputParameterChanges = &automation;
        instance.processor->process(io.data);
        // The events and automation are locals of this call, so the block that outlives them must
        // not keep their addresses.
        io.data.inputEvents = nullptr;
        io.data.inputParameterChanges = nullptr;
        allFinite = allFinite && std::ranges::all_of(io.outLeft, [](float s) { return std::isfinite(s); }) &&
                    std::ranges::all_of(io.outRight, [](float s) { return std::isfinite(s); });
    };
    actions.setParameters = [&](uint32_t step) {
        const vst3::ParamID id = ids[step % ids.size()];
        instance.controller->setParamNormalized(id, hoststress::normalizedValue(step));
        // The value read back is not compared, because automation or a restored state may have
        // changed it in between.
        instance.controller->getParamNormalized(id);
    };
    actions.cycleState = [&](uint32_t) {
        MemoryStream saved;
        if (instance.component->getState(&saved) != vst3::kResultOk || saved.bytes.empty()) {
            everyStateCycled = false;
            return;
        }
        MemoryStream forComponent(saved.bytes);
        MemoryStream forController(saved.bytes);
        // Once a cycle has failed, the short circuit keeps the flag false and skips the restores
        // of later cycles.
        everyStateCycled = everyStateCycled &&
                           instance.component->setState(&forComponent) == vst3::kResultOk &&
                           instance.controller->setComponentState(&forController) == vst3::kResultOk;
    };
    actions.reconfigure = [&](double rate, int32_t maxBlock) {
        everyReconfigurationTaken =
            everyReconfigurationTaken && instance.stop() && instance.start(rate, maxBlock);
    };

    const hoststress::Counts counts = hoststress::run(actions);
    // A run that rendered too few blocks would prove little, so the count is held to the minimum.
    EXPECT_GE(counts.blocks, hoststress::Minimums{}.blocks);
    EXPECT_TRUE(allFinite);
    EXPECT_TRUE(everyStateCycled);
    EXPECT_TRUE(everyReconfigurationTaken);
}

} // namespace
