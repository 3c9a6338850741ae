// The three host adapters in this process, each driven as its host drives it: a host's normalised parameter
// value and its transport reach the engine the same way whatever the plug-in format, because every adapter
// hands them to the one conversion (ParamInfo) and the one transport intake (takeHostTransport).
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_AAX/support/AAXInstance.h"
#include "AM_VST/common/AM_VST_Edit.h"
#include "AM_VST3/AM_VST3_Processor.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/NonFinite.h"
#include "support/Vst2FakeHost.h"
#include "support/Vst3TestHost.h"

namespace {

constexpr int32_t kFrames = 64;

// What the test has a host report of its transport; the bar start lies whole quarters from the position.
struct HostReport {
    double tempo;
    int32_t numerator;
    int32_t denominator;
    double position; // quarters
    double barStart; // quarters
};

// One plug-in format's adapter, driven as its host drives it.
class Adapter {
public:
    virtual ~Adapter() = default;
    virtual const char* name() const = 0;
    // The host sets every parameter of `published` to `normalized`.
    virtual void setParameters(const std::vector<int32_t>& published, double normalized) = 0;
    // The host processes one block, reporting `report` as its transport.
    virtual void processBlock(const HostReport& report) = 0;
    virtual Wendelgram_AudioMan& engine() = 0;
};

// VST 2.4: the effect's setParameter entry takes single precision; the time information answers the
// effect's question in its block.
class Vst2Adapter final : public Adapter {
public:
    Vst2Adapter() {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        effect = std::make_unique<AM_VST_Edit>(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
        effect->setSampleRate(48000.0f);
        effect->resume();
    }
    const char* name() const override { return "VST 2.4"; }
    void setParameters(const std::vector<int32_t>& published, double normalized) override {
        for (int32_t index : published)
            effect->setParameter(index, static_cast<float>(normalized));
    }
    void processBlock(const HostReport& report) override {
        host.timeInfo = VstTimeInfo{};
        host.timeInfo.tempo = report.tempo;
        host.timeInfo.timeSigNumerator = report.numerator;
        host.timeInfo.timeSigDenominator = report.denominator;
        host.timeInfo.ppqPos = report.position;
        host.timeInfo.barStartPos = report.barStart;
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing12092(inputs, outputs, kFrames);
    }
    Wendelgram_AudioMan& engine() override { return *effect->getEngine(); }

private:
    Vst2FakeHost host;
    std::unique_ptr<AM_VST_Edit> effect;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
};

// VST3: parameter changes come in the block's input changes (the last point of each queue), or from the
// edit controller's setParamNormalized; the transport in the block's process context.
class Vst3Adapter final : public Adapter {
public:
    explicit Vst3Adapter(bool throughController) : controller(throughController) {
        processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        EXPECT_EQ(processor->initialize(&application), vst3::kResultOk);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
        EXPECT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
    }
    ~Vst3Adapter() override {
        processor->terminate();
        processor->release();
    }
    const char* name() const override { return controller ? "VST3 edit controller" : "VST3 processor"; }
    void setParameters(const std::vector<int32_t>& published, double normalized) override {
        if (controller) {
            for (int32_t index : published)
                EXPECT_EQ(processor->setParamNormalized(static_cast<vst3::ParamID>(index), normalized),
                          vst3::kResultOk);
            return;
        }
        vst3test::ParameterChanges changes;
        for (int32_t index : published)
            changes.add(static_cast<vst3::ParamID>(index), 0, normalized);
        // No output channels: the block takes the changes and renders nothing, as the other hosts' set.
        vst3test::StereoBlock block(kFrames);
        block.output.channelBuffers32 = nullptr;
        block.data.inputParameterChanges = &changes;
        EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
    }
    void processBlock(const HostReport& report) override {
        vst3::ProcessContext context{};
        context.tempo = report.tempo;
        context.timeSigNumerator = report.numerator;
        context.timeSigDenominator = report.denominator;
        context.projectTimeMusic = report.position;
        context.barPositionMusic = report.barStart;
        vst3test::StereoBlock block(kFrames);
        block.data.processContext = &context;
        EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
    }
    Wendelgram_AudioMan& engine() override { return *processor->getEngine(); }

private:
    bool controller;
    vst3test::HostApplication application;
    AM_VST3_Processor* processor = nullptr;
};

// AAX: parameters by their hexadecimal ids in double precision; the transport from the host's transport
// node, read in the render callback.
class AaxAdapter final : public Adapter {
public:
    AaxAdapter() : instance(aax_test::makeInstance()) {}
    const char* name() const override { return "AAX"; }
    void setParameters(const std::vector<int32_t>& published, double normalized) override {
        for (int32_t index : published) {
            char id[16];
            std::snprintf(id, sizeof id, "%x", index);
            EXPECT_EQ(instance->setParameter(id, normalized), AAX_SUCCESS) << id;
        }
    }
    void processBlock(const HostReport& report) override {
        instance->transport.tempo = report.tempo;
        instance->transport.numerator = report.numerator;
        instance->transport.denominator = report.denominator;
        // The position in ticks, the bar start as the beat (1-based) the position lies in: whole quarters
        // from the bar start, which are beats of 4/4 and of a missing time signature.
        instance->transport.ticks =
            static_cast<int64_t>(report.position * instance->transport.ticksPerQuarter);
        instance->transport.beat = 1 + static_cast<int32_t>(report.position - report.barStart);
        instance->transport.displayTicks = 0;
        instance->render({left.data(), right.data()}, kFrames);
    }
    Wendelgram_AudioMan& engine() override { return aax_test::engineOf(*instance); }

private:
    std::unique_ptr<aax_test::Instance> instance;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
};

std::vector<std::unique_ptr<Adapter>> everyAdapter() {
    std::vector<std::unique_ptr<Adapter>> adapters;
    adapters.push_back(std::make_unique<Vst2Adapter>());
    adapters.push_back(std::make_unique<Vst3Adapter>(false));
    adapters.push_back(std::make_unique<Vst3Adapter>(true));
    adapters.push_back(std::make_unique<AaxAdapter>());
    return adapters;
}

// Every published parameter a host can set (read-only display parameters have no AAX parameter).
std::vector<int32_t> settableParameters(Wendelgram_AudioMan& engine) {
    std::vector<int32_t> published;
    for (int32_t i = 0; i < engine.getNumParameters(true); ++i)
        if (engine.getParameterInfo(i, true)->kind() != ParamKind::Display) published.push_back(i);
    return published;
}

} // namespace

// The normalised values are exact in single precision, as the VST 2.4 entry takes them; the ones outside
// [0, 1] and those that are not numbers are clamped (not a number to 0) by ParamInfo::toPlain.
TEST(HostAdapters, EveryFormatGivesTheEngineTheSamePlainValueForANormalisedOne) {
    const std::vector<std::unique_ptr<Adapter>> adapters = everyAdapter();
    const std::vector<int32_t> published = settableParameters(adapters.front()->engine());
    ASSERT_GT(published.size(), 20u);
    for (const double normalized :
         {0.3, 0.0, 0.5, 0.8125, 1.0, 0.0625, 1.5, -0.25, kDoubleNaN, kDoubleInf, -kDoubleInf, 0.77}) {
        SCOPED_TRACE(normalized);
        for (const auto& adapter : adapters)
            adapter->setParameters(published, normalized);
        for (int32_t index : published) {
            const ParamInfo& info = *adapters.front()->engine().getParameterInfo(index, true);
            for (const auto& adapter : adapters)
                EXPECT_EQ(adapter->engine().getParameterValue(index, true), info.toPlain(normalized))
                    << adapter->name() << ": " << info.longName;
        }
    }
}

// A tempo that is not finite or not above 0 is none, which the render context takes as 120 BPM; any finite
// tempo above 0 is kept as the host said it, even 1e9 (the delay bounds what it derives from the tempo). A
// time signature with a part that is not positive counts as 4/4. A bar start after the position steps back by
// whole bars. Each row has a position of its own, so that none is taken for a stopped host's repeated one.
TEST(HostAdapters, EveryFormatGivesTheRenderContextTheSameTransport) {
    const struct {
        HostReport report;
        double tempo;
        float quartersPerBar;
        double barStart;
    } cases[] = {
        {{-30.0, 4, 4, 9.0, 8.0}, 120.0, 4.0f, 8.0},          {{0.0, 4, 4, 10.0, 8.0}, 120.0, 4.0f, 8.0},
        {{kDoubleNaN, 4, 4, 11.0, 8.0}, 120.0, 4.0f, 8.0},    {{1e9, 4, 4, 12.0, 12.0}, 1e9, 4.0f, 12.0},
        {{-kDoubleInf, 4, 4, 13.0, 12.0}, 120.0, 4.0f, 12.0}, {{5.0, 4, 4, 14.0, 12.0}, 5.0, 4.0f, 12.0},
        {{90.0, 4, 4, 15.0, 16.0}, 90.0, 4.0f, 12.0},         {{90.0, 6, 8, 16.0, 16.0}, 90.0, 3.0f, 16.0},
        {{90.0, 3, 0, 19.0, 17.0}, 90.0, 4.0f, 17.0},         {{90.0, -6, 8, 20.0, 20.0}, 90.0, 4.0f, 20.0},
        {{90.0, 7, -8, 21.0, 20.0}, 90.0, 4.0f, 20.0},        {{137.5, 5, 4, 25.0, 25.0}, 137.5, 5.0f, 25.0},
    };
    const std::vector<std::unique_ptr<Adapter>> adapters = everyAdapter();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.report.tempo << " BPM, " << c.report.numerator << "/"
                                          << c.report.denominator << " at " << c.report.position);
        for (const auto& adapter : adapters) {
            adapter->processBlock(c.report);
            const RenderContext& context = *adapter->engine().getRenderContext();
            EXPECT_EQ(context.tempo, c.tempo) << adapter->name();
            EXPECT_EQ(context.quartersPerBar, c.quartersPerBar) << adapter->name();
            EXPECT_EQ(context.lastQuarter, c.report.position) << adapter->name();
            EXPECT_EQ(context.barStartQuarter, c.barStart) << adapter->name();
        }
    }
}
