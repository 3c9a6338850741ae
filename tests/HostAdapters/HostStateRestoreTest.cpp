// A host's state restore as a validating host runs it: it sets every parameter to a random value, keeps
// the values it reads back, saves the state, sets every parameter to other random values, restores the
// state and reads every parameter again. Each one must read as it did when the state was saved, whatever
// its kind (stepped parameters among them) and whatever the format.
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_VST/common/AM_VST_Edit.h"
#include "AM_VST3/AM_VST3_Processor.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst2FakeHost.h"
#include "support/Vst3TestHost.h"

namespace {

constexpr int32_t kRestoreBlockFrames = 64;
constexpr int kRestoreSeeds = 10;
// The state text keeps a continuous value to a few decimals of its plain value; a stepped value is exact.
constexpr double kStateTextPrecision = 5e-3;

// One plug-in format as a host sees it: published parameters set and read in normalised values, the
// state saved and restored as opaque bytes.
class StateHost {
public:
    virtual ~StateHost() = default;
    virtual const char* name() const = 0;
    virtual Wendelgram_AudioMan& engine() = 0;
    virtual void set(int32_t index, double normalized) = 0;
    virtual double get(int32_t index) = 0;
    virtual std::vector<char> save() = 0;
    virtual void restore(const std::vector<char>& state) = 0;
    // A block between the host's steps, as a host that plays meanwhile renders one.
    virtual void processBlock() = 0;
    virtual void changeProgram(int32_t program) = 0;
};

// VST 2.4: setParameter and getParameter entries, the bank chunk (effGetChunk, effSetChunk).
class Vst2StateHost final : public StateHost {
public:
    Vst2StateHost() {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        effect = std::make_unique<AM_VST_Edit>(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
        effect->setSampleRate(48000.0f);
        effect->resume();
    }
    const char* name() const override { return "VST 2.4"; }
    Wendelgram_AudioMan& engine() override { return *effect->getEngine(); }
    void set(int32_t index, double normalized) override {
        effect->setParameter(index, static_cast<float>(normalized));
    }
    double get(int32_t index) override { return effect->getParameter(index); }
    std::vector<char> save() override {
        void* data = nullptr;
        const auto size = effect->dispatcher(vst2::effGetChunk, 0, 0, &data, 0.0f);
        if (size <= 0 || data == nullptr) return {};
        const auto* bytes = static_cast<const char*>(data);
        return {bytes, bytes + size};
    }
    void restore(const std::vector<char>& state) override {
        std::vector<char> copy = state;
        effect->dispatcher(vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data(), 0.0f);
    }
    void processBlock() override {
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing12092(inputs, outputs, kRestoreBlockFrames);
    }
    void changeProgram(int32_t program) override {
        effect->dispatcher(vst2::effSetProgram, 0, program, nullptr, 0.0f);
    }

private:
    Vst2FakeHost host;
    std::unique_ptr<AM_VST_Edit> effect;
    std::vector<float> left = std::vector<float>(kRestoreBlockFrames),
                       right = std::vector<float>(kRestoreBlockFrames);
};

// VST3: the edit controller's setParamNormalized and getParamNormalized, the component's state handed to
// setState and then to the controller's setComponentState, as hosts restore a separate controller.
class Vst3StateHost final : public StateHost {
public:
    Vst3StateHost() {
        processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        EXPECT_EQ(processor->initialize(&application), vst3::kResultOk);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
        EXPECT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
        EXPECT_EQ(processor->setComponentHandler(&handler), vst3::kResultOk);
        // A validating host restores long after it made the instance, past the time in which a state
        // counts as the opening project's.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    ~Vst3StateHost() override {
        processor->setComponentHandler(nullptr);
        processor->terminate();
        processor->release();
    }
    const char* name() const override { return "VST3"; }
    Wendelgram_AudioMan& engine() override { return *processor->getEngine(); }
    void set(int32_t index, double normalized) override {
        EXPECT_EQ(processor->setParamNormalized(static_cast<vst3::ParamID>(index), normalized),
                  vst3::kResultOk);
    }
    double get(int32_t index) override {
        return processor->getParamNormalized(static_cast<vst3::ParamID>(index));
    }
    std::vector<char> save() override {
        vst3test::MemoryStream stream;
        EXPECT_EQ(processor->getState(&stream), vst3::kResultOk);
        return stream.bytes;
    }
    void restore(const std::vector<char>& state) override {
        vst3test::MemoryStream component(state);
        EXPECT_EQ(processor->setState(&component), vst3::kResultOk);
        vst3test::MemoryStream controller(state);
        EXPECT_EQ(processor->setComponentState(&controller), vst3::kResultOk);
    }
    void processBlock() override {
        vst3test::StereoBlock block(kRestoreBlockFrames);
        EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
    }
    void changeProgram(int32_t program) override { set(AM_VST3_Processor::kProgramId, program / 127.0); }

private:
    vst3test::HostApplication application;
    vst3test::ComponentHandler handler;
    AM_VST3_Processor* processor = nullptr;
};

// Every published parameter a host can set: display parameters only report.
std::vector<int32_t> restorableParameters(Wendelgram_AudioMan& engine) {
    std::vector<int32_t> published;
    for (int32_t i = 0; i < engine.getNumParameters(true); ++i)
        if (engine.getParameterInfo(i, true)->kind() != ParamKind::Display) published.push_back(i);
    return published;
}

void randomiseEveryParameter(StateHost& host, const std::vector<int32_t>& published, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t index : published)
        host.set(index, unit(random));
}

std::vector<double> readEveryParameter(StateHost& host, const std::vector<int32_t>& published) {
    std::vector<double> values;
    for (int32_t index : published)
        values.push_back(host.get(index));
    return values;
}

// Whether the host renders a block between its steps; a validating host's checks run one after another
// with none.
enum class Between { Blocks, Nothing };

void expectRestoreReadsBackTheSavedValues(StateHost& host, Between between) {
    const std::vector<int32_t> published = restorableParameters(host.engine());
    ASSERT_GT(published.size(), 20u);
    for (int seed = 1; seed <= kRestoreSeeds; ++seed) {
        SCOPED_TRACE(testing::Message() << host.name() << ", seed " << seed);
        std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
        randomiseEveryParameter(host, published, random);
        if (between == Between::Nothing) host.changeProgram(seed);
        if (between == Between::Blocks) host.processBlock();
        const std::vector<double> saved = readEveryParameter(host, published);
        const std::vector<char> state = host.save();
        ASSERT_FALSE(state.empty());
        randomiseEveryParameter(host, published, random);
        if (between == Between::Blocks) host.processBlock();
        host.restore(state);
        const std::vector<double> restored = readEveryParameter(host, published);
        host.processBlock();
        const std::vector<double> afterBlock = readEveryParameter(host, published);
        for (std::size_t i = 0; i < published.size(); ++i) {
            const ParamInfo& info = *host.engine().getParameterInfo(published[i], true);
            const double tolerance = info.isStepped() ? 0.0 : kStateTextPrecision;
            EXPECT_NEAR(restored[i], saved[i], tolerance) << info.longName;
            EXPECT_NEAR(afterBlock[i], saved[i], tolerance) << info.longName << ", after a block";
        }
    }
}

// A host that keeps its own copy of every value, as plug-in hosts built on a parameter cache do: a value it
// sets goes into the copy at once and reaches the plug-in only with its next block, and the copy reads the
// plug-in again when the plug-in says its values changed (kParamValuesChanged).
class HostCopy final : public vst3::IComponentHandler {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        const bool known =
            vst3::uidEquals(iid, vst3::kFUnknownIid) || vst3::uidEquals(iid, vst3::kIComponentHandlerIid);
        *object = known ? this : nullptr;
        return known ? vst3::kResultOk : vst3::kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override {
        if (id < values.size()) values[id] = value;
        return vst3::kResultOk;
    }
    vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult restartComponent(int32_t flags) override {
        if ((flags & vst3::kParamValuesChanged) != 0) readEveryValue();
        return vst3::kResultOk;
    }

    void readEveryValue() {
        for (std::size_t id = 0; id < values.size(); ++id)
            values[id] = processor->getParamNormalized(static_cast<vst3::ParamID>(id));
    }
    // A value set and not delivered yet: no block has run since.
    void hold(int32_t index, double normalized) { values[static_cast<std::size_t>(index)] = normalized; }

    AM_VST3_Processor* processor = nullptr;
    std::vector<double> values;
};

} // namespace

TEST(HostStateRestore, Vst2ReadsBackEveryParameterOfTheRestoredState) {
    for (Between between : {Between::Blocks, Between::Nothing}) {
        Vst2StateHost host;
        expectRestoreReadsBackTheSavedValues(host, between);
    }
}

TEST(HostStateRestore, Vst3ReadsBackEveryParameterOfTheRestoredState) {
    for (Between between : {Between::Blocks, Between::Nothing}) {
        Vst3StateHost host;
        expectRestoreReadsBackTheSavedValues(host, between);
    }
}

// The sequence of a validating host: edits the plug-in receives, a program change, values the host set and
// never delivered, then the state saved, other values held, the state restored. What the host shows after the
// restore is what it showed once the state was saved.
TEST(HostStateRestore, Vst3HostHoldingUndeliveredValuesShowsTheStateItSaves) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    vst3test::HostApplication application;
    HostCopy host;
    auto* processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
    ASSERT_EQ(processor->initialize(&application), vst3::kResultOk);
    host.processor = processor;
    const std::vector<int32_t> published = restorableParameters(*processor->getEngine());
    host.values.resize(static_cast<std::size_t>(published.back()) + 1);
    ASSERT_EQ(processor->setComponentHandler(&host), vst3::kResultOk);
    host.readEveryValue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t index : published)
        processor->setParamNormalized(static_cast<vst3::ParamID>(index), unit(random));
    processor->setParamNormalized(AM_VST3_Processor::kProgramId, 3.0 / 127.0);
    for (int32_t index : published)
        host.hold(index, unit(random));

    vst3test::MemoryStream saved;
    ASSERT_EQ(processor->getState(&saved), vst3::kResultOk);
    const std::vector<double> shownWhenSaved = host.values;
    for (int32_t index : published)
        host.hold(index, unit(random));
    vst3test::MemoryStream component(saved.bytes);
    ASSERT_EQ(processor->setState(&component), vst3::kResultOk);
    vst3test::MemoryStream controller(saved.bytes);
    ASSERT_EQ(processor->setComponentState(&controller), vst3::kResultOk);

    for (int32_t index : published) {
        const ParamInfo& info = *processor->getEngine()->getParameterInfo(index, true);
        const double tolerance = info.isStepped() ? 0.0 : kStateTextPrecision;
        const auto at = static_cast<std::size_t>(index);
        EXPECT_NEAR(host.values[at], shownWhenSaved[at], tolerance) << info.longName;
    }
    processor->setComponentHandler(nullptr);
    processor->terminate();
    processor->release();
}
