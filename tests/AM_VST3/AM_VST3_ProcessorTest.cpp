// The VST3 object in this process, so that the tests can look at its engine: where the host's parameter
// changes, notes, controllers, programs and bypass arrive, and what goes back to the host.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "AM_VST3/AM_VST3_Processor.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/MidiProgramsHost.h"
#include "support/Vst3TestHost.h"

using namespace vst3test;

namespace {

// Runs the VST3 object inside the test process and compares what a host hands in with what the
// engine holds afterwards. Changes and events go into a block, process() passes them on, and a
// test then reads the engine's MIDI queue, its parameters or the block's output changes. The
// fixture prepares a fresh object for each test, and some tests build a further one by hand.
// Requests to the host are collected by the component handler, so it is connected before
// processing is set up and disconnected after terminate.
class Vst3Processor : public ::testing::Test {
protected:
    void SetUp() override {
        // The object is reference counted: it starts with the reference held here and is given
        // back with release() in TearDown, not deleted.
        processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        ASSERT_EQ(processor->initialize(&host), vst3::kResultOk);
        ASSERT_EQ(processor->setComponentHandler(&handler), vst3::kResultOk);
        // 1024 frames is the largest block announced; the tests stay below it with 32 and 64.
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
    }
    void TearDown() override {
        processor->terminate();
        // The handler is a member of the fixture, so the object must let go of it before the
        // fixture is destroyed.
        processor->setComponentHandler(nullptr);
        processor->release();
    }

    // A block whose output bus has no channels: the events and changes are taken, nothing is rendered, so
    // the engine's MIDI queue still holds what the block brought.
    std::vector<AM_MidiEvent> queuedEventsOf(EventList* events, ParameterChanges* changes) {
        StereoBlock block(32);
        block.output.channelBuffers32 = nullptr;
        block.data.inputEvents = events;
        block.data.inputParameterChanges = changes;
        EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
        AM_MidiEventFifo& queue = processor->getEngine()->getMidiQueue();
        // The queue has two sides. What process() wrote becomes readable through begin() and end()
        // after the swap, and the copy returned below no longer depends on the queue.
        queue.swapBuffers();
        return {queue.begin(), queue.end()};
    }

    // One rendered block with the host's changes `changes`; what the plug-in reports lands in `outputs`.
    void renderBlock(ParameterChanges* changes, ParameterChanges& outputs) {
        StereoBlock block(64);
        block.data.inputParameterChanges = changes;
        block.data.outputParameterChanges = &outputs;
        EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
    }

    // The host's id of the delay's published parameter `name`.
    vst3::ParamID publishedId(const char* name) {
        // Two numbers name a parameter: the host uses publishedIndex, while the engine's own calls
        // take ParamID. Mixing them up would address another parameter.
        const ParamInfo* info = processor->getEngine()->findParameter("Delay", name);
        EXPECT_NE(info, nullptr) << name;
        // A missing name has already failed the test, so 0 merely avoids a null access while the
        // test runs on.
        return info != nullptr ? static_cast<vst3::ParamID>(info->publishedIndex) : 0;
    }

    HostApplication host;
    ComponentHandler handler;
    AM_VST3_Processor* processor = nullptr;
};

// A MIDI assignment in the product's assignment map for as long as the object lives (the map is shared by
// every instance in the process).
class ScopedAssignment {
public:
    ScopedAssignment(Wendelgram_AudioMan& engine, const AM_MidiAssign& assign)
        : map(engine.getAudioPreferences()->getMidiAssignMap()) {
        // The lock covers both the append and the count. Without it another user of the shared map
        // could add an entry in between, and the index would belong to that one.
        const std::lock_guard guard(map.lock());
        if (map.append(assign)) index = map.getCount() - 1;
    }
    ~ScopedAssignment() { map.removeAssign(index); }
    ScopedAssignment(const ScopedAssignment&) = delete;
    ScopedAssignment& operator=(const ScopedAssignment&) = delete;

    // The index stays -1 when the map refuses the entry, so a test can stop before relying on it.
    bool added() const { return index >= 0; }

private:
    MidiAssignMap& map;
    int32_t index = -1;
};

TEST_F(Vst3Processor, NotesArriveAsEngineNoteEventsWithChannelTuningAndVelocity) {
    EventList events;
    events.events = {noteOn(3, 17, 60, 0.5f, 50.0f), noteOff(9, 2, 62)};
    const std::vector<AM_MidiEvent> queued = queuedEventsOf(&events, nullptr);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].type, kEventNote);
    EXPECT_EQ(queued[0].id, 0) << "a channel beyond 15 becomes channel 0";
    EXPECT_FLOAT_EQ(queued[0].field1, 60.5f) << "50 cents are half a semitone";
    // The velocity is scaled to 127 without rounding: 0.5 * 127 = 63.5.
    EXPECT_FLOAT_EQ(queued[0].field2, 63.5f);
    // The note's offset within the block is kept, so the engine can start it at the right frame.
    EXPECT_EQ(queued[0].timestamp, 3);
    EXPECT_EQ(queued[1].type, kEventNote);
    EXPECT_EQ(queued[1].id, 2);
    EXPECT_FLOAT_EQ(queued[1].field2, 0.0f) << "note off is a note of velocity 0";
}

TEST_F(Vst3Processor, ControllerIdsBecomeControllersChannelPressureAndPitchBend) {
    ParameterChanges changes;
    // A controller's id is 200000 + controller * 16 + channel, so controller 7 on channel 2 is
    // 200114. By the same rule 202048 is 200000 + 128 * 16, and 202064 is 200000 + 129 * 16.
    changes.add(200000 + 7 * 16 + 2, 0, 0.2);
    changes.add(200000 + 7 * 16 + 2, 5, 100.0 / 127.0); // only the last point counts
    changes.add(202048, 4, 0.5);                        // controller 128, channel 0: channel pressure
    changes.add(202064 + 1, 6, 1.0);                    // controller 129, channel 1: pitch bend
    const std::vector<AM_MidiEvent> queued = queuedEventsOf(nullptr, &changes);
    // The value is read back as the host sent it, not as a rounded controller step.
    EXPECT_DOUBLE_EQ(processor->getParamNormalized(200000 + 7 * 16 + 2), 100.0 / 127.0);
    // The loop checks the events it meets and would pass on an empty queue, so the two flags prove
    // that both kinds arrived. Their order and other events in the queue are left open.
    bool pressure = false;
    bool bend = false;
    for (const AM_MidiEvent& event : queued) {
        if (event.type == kEventAftertouch) {
            pressure = true;
            EXPECT_FLOAT_EQ(event.field1, -1.0f);
            EXPECT_FLOAT_EQ(event.field2, 0.5f);
        }
        if (event.type == 2) {
            bend = true;
            EXPECT_EQ(event.id, 1);
            EXPECT_FLOAT_EQ(event.field2, 1.0f);
        }
    }
    EXPECT_TRUE(pressure);
    EXPECT_TRUE(bend);
}

TEST_F(Vst3Processor, ProgramChangeAndBankSelectAskTheHostToRestartFromItsThread) {
    // Drops what setting up may have sent, so the checks below see this test's requests alone.
    handler.restarts.clear();
    ParameterChanges changes;
    // A program number is sent as a fraction of 127, so this is program 5.
    changes.add(400001, 0, 5.0 / 127.0);
    changes.add(200000 + 0 * 16, 0, 1.0); // bank select
    queuedEventsOf(nullptr, &changes);
    EXPECT_TRUE(handler.restarts.empty()) << "never from the audio thread";
    EXPECT_DOUBLE_EQ(processor->getParamNormalized(400001), 5.0 / 127.0);
    vst3::ParameterInfo info{};
    EXPECT_EQ(processor->getParameterInfo(0, info), vst3::kResultOk);
    EXPECT_GT(processor->getParameterCount(), 0);
    EXPECT_TRUE(handler.restarts.empty()) << "never from inside the host's questions";
    // setActive is a call from the host's own thread, and here the waiting requests may go out.
    EXPECT_EQ(processor->setActive(1), vst3::kResultOk);
    // The engine's first idle tick may add its latency report to the same call.
    const int32_t expected = vst3::kParamValuesChanged | vst3::kParamTitlesChanged;
    EXPECT_EQ(handler.allFlags() & ~vst3::kLatencyChanged, expected);
    // The two changes were requested separately but reach the host joined in one call with both
    // flags.
    ASSERT_EQ(handler.restarts.size(), 1u);
}

TEST_F(Vst3Processor, HostBypassSetsTheEnginesBypassAndUnknownIdsAreIgnored) {
    ParameterChanges changes;
    changes.add(400000, 0, 1.0);
    // An id the plug-in does not know stands beside the bypass in the same block. It must neither
    // make process() fail nor keep the bypass from arriving.
    changes.add(300000, 0, 1.0);
    queuedEventsOf(nullptr, &changes);
    EXPECT_EQ(processor->getEngine()->hostBypass, 1);
    ParameterChanges off;
    // A value that is low but not zero still switches the bypass off.
    off.add(400000, 0, 0.2);
    queuedEventsOf(nullptr, &off);
    EXPECT_EQ(processor->getEngine()->hostBypass, 0);
}

TEST_F(Vst3Processor, ParameterChangesInsideThePluginReachTheHostAtTheEndOfTheNextBlock) {
    Wendelgram_AudioMan* engine = processor->getEngine();
    const ParamInfo* published = engine->getParameterInfo(0, true);
    ASSERT_NE(published, nullptr);
    // 1025 changes before one block: the queue holds 1024, the last is lost.
    for (int32_t i = 0; i <= 1024; ++i)
        processor->parameterChanged(published->ParamID, published->minValue);
    ParameterChanges outputs;
    StereoBlock block(64);
    block.data.outputParameterChanges = &outputs;
    ASSERT_EQ(processor->process(block.data), vst3::kResultOk);
    // The plug-in reports a ParamID, but the host has to find the change under the published
    // index.
    const ParamValueQueue* queue = outputs.find(static_cast<vst3::ParamID>(published->publishedIndex));
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->points.size(), 1024u);
    EXPECT_EQ(queue->points.front().first, 0);
    // The value was reported as the parameter's minimum in its own units and has to leave as a
    // normalized 0.
    EXPECT_DOUBLE_EQ(queue->points.front().second, 0.0);
}

// The host sets the controller's value to tell the plug-in what it already has (its automation, its own
// editor): the engine takes it, and nothing comes back for the host to record.
TEST_F(Vst3Processor, TheEditControllersSetsReachTheEngineAndNeverComeBack) {
    Wendelgram_AudioMan* engine = processor->getEngine();
    const ParamInfo* published = engine->getParameterInfo(0, true);
    ASSERT_NE(published, nullptr);
    ParameterChanges outputs;
    ASSERT_EQ(processor->setParamNormalized(static_cast<vst3::ParamID>(published->publishedIndex), 1.0),
              vst3::kResultOk);
    // A normalized 1.0 is the top of the parameter's own range, which is the form the engine
    // stores.
    EXPECT_EQ(engine->getParameterValue(published->ParamID, false), published->maxValue);
    StereoBlock next(64);
    next.data.outputParameterChanges = &outputs;
    ASSERT_EQ(processor->process(next.data), vst3::kResultOk);
    EXPECT_EQ(outputs.find(static_cast<vst3::ParamID>(published->publishedIndex)), nullptr);
}

// A host in automation write mode records whatever comes back in the output changes: its own points must
// never come back, neither in the block that brought them nor in the next.
TEST_F(Vst3Processor, TheHostsOwnAutomationNeverComesBackInTheOutputChanges) {
    struct Point {
        const char* parameter;
        int32_t offset;
        double value;
    };
    // The offsets reach from 0 to 63, the first and last frame of the block. Some parameters have
    // one point and some two, and Bright gets its later offset first, so the table covers more
    // than neatly ordered automation.
    const Point points[] = {{"Mix", 0, 0.8},     {"Mix", 10, 0.25},  {"Regen", 3, 0.9},
                            {"Bright", 63, 0.1}, {"TimeB", 20, 0.2}, {"TimeB", 40, 3.0 / 20.0},
                            {"Sat", 5, 0.7},     {"Bright", 0, 0.9}};
    ParameterChanges changes;
    for (const Point& point : points)
        changes.add(publishedId(point.parameter), point.offset, point.value);

    ParameterChanges outputs;
    renderBlock(&changes, outputs);
    for (const auto& queue : changes.queues) {
        const double last = queue->points.back().second;
        // The engine keeps the value as a float in the parameter's own units, so turning it back
        // into a normalized double needs a small tolerance.
        EXPECT_NEAR(processor->getParamNormalized(queue->id), last, 1e-6) << "the host's value arrived";
        EXPECT_EQ(outputs.find(queue->id), nullptr) << "parameter " << queue->id << " came back";
    }
    EXPECT_TRUE(outputs.queues.empty());
    ParameterChanges next;
    // This block brings no changes of its own, so anything in its output would be left over from
    // the first.
    renderBlock(nullptr, next);
    EXPECT_TRUE(next.queues.empty()) << "nothing comes back a block late";
}

// A controller assigned to a parameter moves it inside the plug-in: that move is the plug-in's own and
// reaches the host even when the host automates the same parameter in the same block, in either order.
TEST_F(Vst3Processor, AMidiAssignmentMovingAnAutomatedParameterStillReachesTheHost) {
    Wendelgram_AudioMan& engine = *processor->getEngine();
    const ParamInfo* mix = engine.findParameter("Delay", "Mix");
    ASSERT_NE(mix, nullptr);
    AM_MidiAssign assign;
    assign.channel = 1;
    assign.controller = 20;
    assign.parameter = mix->ParamID;
    assign.stepMode = kStepNormal;
    assign.controllerType = kControllerContinuous7;
    const ScopedAssignment assignment(engine, assign);
    ASSERT_TRUE(assignment.added());

    const auto mixId = static_cast<vst3::ParamID>(mix->publishedIndex);
    // Controller 20 with channel part 0 gives 200320. The assignment above, with its channel set
    // to 1, answers to this id.
    const vst3::ParamID controllerId = 200000 + 20 * 16 + 0;
    // Controller value 63 is half of the assignment's full scale.
    const double moved =
        processor->plainParamToNormalized(mixId, mix->minValue + 0.5 * (mix->maxValue - mix->minValue));
    const struct {
        const char* order;
        bool controllerFirst;
        double finalValue;
    } cases[] = {{"host's point, then the controller", false, moved},
                 {"controller, then the host's point", true, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // Both cases start from 0.9, which is neither of the expected results. The block that
        // follows takes out anything still waiting for the host, so the next one reports just its
        // own move.
        ASSERT_EQ(processor->setParamNormalized(mixId, 0.9), vst3::kResultOk);
        ParameterChanges settle;
        renderBlock(nullptr, settle);

        ParameterChanges changes;
        // The offsets stay at 7 and 10 in both cases; only the order of adding changes. The
        // expected final value follows that order: in the first case the controller wins although
        // its offset of 7 lies before the host's 10.
        if (c.controllerFirst) changes.add(controllerId, 7, 63.0 / 127.0);
        changes.add(mixId, 10, 0.25);
        if (!c.controllerFirst) changes.add(controllerId, 7, 63.0 / 127.0);
        ParameterChanges outputs;
        renderBlock(&changes, outputs);

        EXPECT_NEAR(processor->getParamNormalized(mixId), c.finalValue, 1e-6);
        const ParamValueQueue* reported = outputs.find(mixId);
        ASSERT_NE(reported, nullptr);
        ASSERT_EQ(reported->points.size(), 1u) << "the controller's move only, never the host's point";
        // The report stands at offset 0, not at the controller's 7, because the plug-in's own
        // moves are handed over at the end of a block without their position.
        EXPECT_EQ(reported->points.front().first, 0);
        EXPECT_NEAR(reported->points.front().second, moved, 1e-6);
        EXPECT_EQ(outputs.find(controllerId), nullptr);
    }
}

// ---- Buses, tail, transport and state restore as strict hosts expect them

// A parameter of the delay, by its short name.
void setDelay(AM_VST3_Processor& processor, const char* name, float value) {
    // A failed ASSERT leaves this helper alone, not the test that called it, but it does keep the
    // null pointer from being used.
    const ParamInfo* info = processor.getEngine()->findParameter("Delay", name);
    ASSERT_NE(info, nullptr) << name;
    // The value is in the parameter's own units, so a Regen of 50 is written as 50.0 and not as
    // 0.5.
    processor.getEngine()->setParameterValue(info->ParamID, value, false);
}

float delayValue(AM_VST3_Processor& processor, const char* name) {
    const ParamInfo* info = processor.getEngine()->findParameter("Delay", name);
    // -1 stands for a missing parameter and fails the comparisons with 0 and 1 that the bypass
    // checks make.
    return info != nullptr ? processor.getEngine()->getParameterValue(info->ParamID, false) : -1.0f;
}

std::vector<char> stateOf(AM_VST3_Processor& processor) {
    MemoryStream stream;
    EXPECT_EQ(processor.getState(&stream), vst3::kResultOk);
    return stream.bytes;
}

constexpr vst3::SpeakerArrangement kSpeakerArr50 = 0x37; // L R C Ls Rs
// Each speaker is one bit. This is the layout above plus 0x08, the low-frequency channel, so it
// counts six speakers against five.
constexpr vst3::SpeakerArrangement kSpeakerArr51 = 0x3F;

TEST_F(Vst3Processor, OnlyTheLayoutsTheEngineRendersAreAcceptedAndTheOthersChangeNothing) {
    vst3::SpeakerArrangement stereo = vst3::kSpeakerArrStereo;
    vst3::SpeakerArrangement mono = vst3::kSpeakerArrMono;
    const struct {
        const char* what;
        vst3::SpeakerArrangement input;
        vst3::SpeakerArrangement output;
        vst3::tresult result;
    } cases[] = {
        {"stereo in, stereo out", stereo, stereo, vst3::kResultOk},
        {"mono in, mono out", mono, mono, vst3::kResultOk},
        {"mono in, stereo out", mono, stereo, vst3::kResultOk},
        {"stereo in, 5.0 out", stereo, kSpeakerArr50, vst3::kResultFalse},
        {"5.1 in, stereo out", kSpeakerArr51, stereo, vst3::kResultFalse},
        {"stereo in, no speakers out", stereo, 0, vst3::kResultFalse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from stereo again. Without this, an accepted mono layout would still
        // be in place when a later refusal is checked against stereo.
        ASSERT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), vst3::kResultOk);
        vst3::SpeakerArrangement input = c.input;
        vst3::SpeakerArrangement output = c.output;
        EXPECT_EQ(processor->setBusArrangements(&input, 1, &output, 1), c.result);
        const bool accepted = c.result == vst3::kResultOk;
        vst3::SpeakerArrangement reported = 0;
        ASSERT_EQ(processor->getBusArrangement(vst3::kOutput, 0, reported), vst3::kResultOk);
        EXPECT_EQ(reported, accepted ? c.output : stereo);
        ASSERT_EQ(processor->getBusArrangement(vst3::kInput, 0, reported), vst3::kResultOk);
        EXPECT_EQ(reported, accepted ? c.input : stereo);
        vst3::BusInfo info{};
        ASSERT_EQ(processor->getBusInfo(vst3::kAudio, vst3::kOutput, 0, info), vst3::kResultOk);
        // The number of set bits is the number of channels: one for mono, two for stereo. After a
        // refusal the bus must still report the two it had.
        EXPECT_EQ(info.channelCount, accepted ? std::popcount(c.output) : 2);
    }
}

// A host that processes more output channels than the bus has (after a refused layout) gets silence there,
// never what it left in its buffers.
TEST_F(Vst3Processor, OutputChannelsTheEngineDoesNotRenderAreSilenced) {
    constexpr int32_t kFrames = 64;
    // 7.0 marks what the host left in its memory; a channel that still holds it was not written.
    std::vector<std::vector<float>> outputs(5, std::vector<float>(kFrames, 7.0f));
    std::vector<float*> pointers;
    for (auto& channel : outputs)
        pointers.push_back(channel.data());
    std::vector<float> side(kFrames, 7.0f);
    float* sidePointer[1] = {side.data()};
    StereoBlock block(kFrames);
    vst3::AudioBusBuffers buses[2] = {};
    buses[0].numChannels = 5;
    buses[0].channelBuffers32 = pointers.data();
    buses[1].numChannels = 1;
    buses[1].channelBuffers32 = sidePointer;
    // Replaces the block's own single bus by two, the first with three channels more than the
    // stereo layout. The count has to be changed along with the pointer.
    block.data.outputs = buses;
    block.data.numOutputs = 2;
    ASSERT_EQ(processor->process(block.data), vst3::kResultOk);
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_NE(outputs[c][0], 7.0f) << "channel " << c << " is rendered";
    for (std::size_t c = 2; c < 5; ++c)
        EXPECT_EQ(outputs[c], std::vector<float>(kFrames, 0.0f)) << "channel " << c;
    EXPECT_EQ(side, std::vector<float>(kFrames, 0.0f)) << "a second output bus";
}

TEST_F(Vst3Processor, TheTailIsTheEchoesDecayAndEndlessWhileTheyCanSustain) {
    // Both settings can make the echoes endless, so they are off before the single pass is
    // measured.
    setDelay(*processor, "Freeze", 0.0f);
    setDelay(*processor, "Regen", 0.0f);
    StereoBlock block(64);
    ASSERT_EQ(processor->process(block.data), vst3::kResultOk); // measures the delay time
    const uint32_t onePass = processor->getTailSamples();
    EXPECT_GT(onePass, 0u) << "without feedback the echo still comes once";
    EXPECT_NE(onePass, vst3::IAudioProcessor::kInfiniteTail);

    setDelay(*processor, "Regen", 50.0f);
    const uint32_t decaying = processor->getTailSamples();
    // Half the feedback lowers each pass by about 6 dB, so 60 dB take about ten passes. Asking for
    // more than five leaves room for how the tail is rounded or extended.
    EXPECT_GT(decaying, 5 * onePass) << "half the feedback takes several passes to fall by 60 dB";
    EXPECT_NE(decaying, vst3::IAudioProcessor::kInfiniteTail);

    setDelay(*processor, "Regen", 100.0f);
    EXPECT_EQ(processor->getTailSamples(), vst3::IAudioProcessor::kInfiniteTail);
    // Regen goes back to 0 first, so the endless answer that follows is due to Freeze alone.
    setDelay(*processor, "Regen", 0.0f);
    setDelay(*processor, "Freeze", 1.0f);
    EXPECT_EQ(processor->getTailSamples(), vst3::IAudioProcessor::kInfiniteTail);
}

TEST_F(Vst3Processor, TheHostIsAskedForTheTransportTheEngineReads) {
    using R = vst3::IProcessContextRequirements;
    // Compared as a whole: a missing flag could leave the engine without a value it reads, and an
    // extra one would ask the host for work nobody uses.
    EXPECT_EQ(processor->getProcessContextRequirements(),
              R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic | R::kNeedCycleMusic | R::kNeedTempo |
                  R::kNeedTimeSignature | R::kNeedTransportState);
    vst3::ProcessContext context{};
    // The state names just playing and an active cycle, with none of the bits that declare single
    // fields valid, and the tempo and loop range are still expected to arrive.
    context.state = vst3::ProcessContext::kPlaying | vst3::ProcessContext::kCycleActive;
    context.tempo = 90.0;
    context.timeSigNumerator = 3;
    context.timeSigDenominator = 4;
    context.cycleStartMusic = 8.0;
    context.cycleEndMusic = 16.0;
    StereoBlock block(64);
    block.data.processContext = &context;
    ASSERT_EQ(processor->process(block.data), vst3::kResultOk);
    const RenderContext& rendered = *processor->getEngine()->getRenderContext();
    EXPECT_DOUBLE_EQ(rendered.tempo, 90.0);
    EXPECT_TRUE(rendered.loopActive);
    EXPECT_DOUBLE_EQ(rendered.loopStart, 8.0);
    EXPECT_DOUBLE_EQ(rendered.loopEnd, 16.0);
}

// Bypass is an instance setting: a project and the host's own state restore it, a preset file the host
// loads into a running instance does not.
TEST_F(Vst3Processor, AProjectsStateRestoresInstanceSettingsAndAPresetLoadedLaterDoesNot) {
    setDelay(*processor, "Bypass", 1.0f);
    const std::vector<char> bypassed = stateOf(*processor);
    // Bypass is switched off after the state was taken, so the 1 expected later can come from
    // setState alone.
    setDelay(*processor, "Bypass", 0.0f);
    MemoryStream early(bypassed);
    ASSERT_EQ(processor->setState(&early), vst3::kResultOk);
    EXPECT_EQ(delayValue(*processor, "Bypass"), 1.0f) << "within the first second: the project's state";
    EXPECT_EQ(processor->getEngine()->getProcessDescription()->projectLoad, 1);

    auto* later = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
    ASSERT_EQ(later->initialize(&host), vst3::kResultOk);
    // The wait has to outlast the time in which a new instance takes a state for its project's.
    // With a shorter one, the preset below would restore the bypass too.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    StreamAttributes file;
    // The path attribute is what marks this stream as a preset file. The same bytes without it are
    // treated as the host's own state further down.
    file.texts = {{"FilePathString", "/home/user/presets/Bypassed.vstpreset"}};
    MemoryStream preset(bypassed);
    preset.attributes = &file;
    ASSERT_EQ(later->setState(&preset), vst3::kResultOk);
    EXPECT_EQ(delayValue(*later, "Bypass"), 0.0f) << "a preset file into a running instance";
    EXPECT_EQ(delayValue(*later, "Regen"), delayValue(*processor, "Regen"));

    MemoryStream hostsOwn(bypassed);
    ASSERT_EQ(later->setState(&hostsOwn), vst3::kResultOk);
    EXPECT_EQ(delayValue(*later, "Bypass"), 1.0f) << "the host's own state of the instance comes back whole";
    // Clears the bypass again, otherwise the project state below would find it already set and
    // prove nothing.
    setDelay(*later, "Bypass", 0.0f);

    StreamAttributes attributes;
    attributes.texts = {{"StateType", "Project"}};
    MemoryStream project(bypassed);
    project.attributes = &attributes;
    ASSERT_EQ(later->setState(&project), vst3::kResultOk);
    EXPECT_EQ(delayValue(*later, "Bypass"), 1.0f) << "the host names the state a project's";
    EXPECT_EQ(later->getEngine()->getProcessDescription()->projectLoad, 1);
    // This instance is not the fixture's, so it is shut down here. It was given no component
    // handler, so there is none to take back.
    later->terminate();
    later->release();
}

TEST_F(Vst3Processor, UnknownParameterIdsAnswerTheErrorCodeAsTheirValue) {
    // These three calls return a double and have no separate result, so the error code itself is
    // converted and returned. The two calls further down return it as a plain result.
    constexpr double kUnknown = static_cast<double>(vst3::kInvalidArgument);
    // One below 200000, where the controller ids begin, and so next to a valid range without being
    // in it.
    const vst3::ParamID unknown = 199999;
    EXPECT_EQ(processor->getParamNormalized(unknown), kUnknown);
    EXPECT_EQ(processor->normalizedParamToPlain(unknown, 0.5), kUnknown);
    EXPECT_EQ(processor->plainParamToNormalized(unknown, 0.5), kUnknown);
    vst3::String128 text = {};
    EXPECT_EQ(processor->getParamStringByValue(unknown, 0.5, text), vst3::kInvalidArgument);
    EXPECT_EQ(processor->setParamNormalized(unknown, 0.5), vst3::kInvalidArgument);
}

// The program list names each program as a program change would load it; a number without a program
// keeps its number.
TEST(Vst3ProcessorPrograms, ProgramNamesAreThoseOfTheProgramsAProgramChangeLoads) {
    ProgramsHost programs;
    // The state's text serves as the content of both files, since the test looks at names and not
    // at settings.
    const std::string preset = programs.host->engine.copyStateInfo(0, nullptr);
    programs.write("Dark Hall.h2p", preset);
    programs.write("Slapback.h2p", preset);
    // The files must be written before this call for the program list to contain them, and the
    // processor is created after it.
    programs.host->engine.createMidiPrograms();
    HostApplication host;
    auto* processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
    ASSERT_EQ(processor->initialize(&host), vst3::kResultOk);
    // The first two numbers meet the two files. 2 is the first number beyond them and 127 the last
    // a program change can carry, and both fall back to a plain numbered label.
    const struct {
        int32_t program;
        const char* name;
    } cases[] = {{0, "0:0 Dark Hall"}, {1, "0:1 Slapback"}, {2, "Program 2"}, {127, "Program 127"}};
    for (const auto& c : cases) {
        vst3::String128 name = {};
        ASSERT_EQ(processor->getProgramName(0, c.program, name), vst3::kResultOk);
        EXPECT_EQ(vst3::toUtf8(name, 128), c.name);
    }
    processor->terminate();
    processor->release();
}

} // namespace
