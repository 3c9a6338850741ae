// The VST3 object in this process, so that the tests can look at its engine: where the host's parameter
// changes, notes, controllers, programs and bypass arrive, and what goes back to the host.

#include <gtest/gtest.h>

#include <vector>

#include "AM_VST3/AM_VST3_Processor.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst3TestHost.h"

using namespace vst3test;

namespace {

class Vst3Processor : public ::testing::Test {
protected:
    void SetUp() override {
        processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        ASSERT_EQ(processor->initialize(&host), vst3::kResultOk);
        ASSERT_EQ(processor->setComponentHandler(&handler), vst3::kResultOk);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
    }
    void TearDown() override {
        processor->terminate();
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
        queue.swapBuffers();
        return {queue.begin(), queue.end()};
    }

    HostApplication host;
    ComponentHandler handler;
    AM_VST3_Processor* processor = nullptr;
};

} // namespace

TEST_F(Vst3Processor, NotesArriveAsEngineNoteEventsWithChannelTuningAndVelocity) {
    EventList events;
    events.events = {noteOn(3, 17, 60, 0.5f, 50.0f), noteOff(9, 2, 62)};
    const std::vector<AM_MidiEvent> queued = queuedEventsOf(&events, nullptr);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].type, kEventNote);
    EXPECT_EQ(queued[0].id, 0) << "a channel beyond 15 becomes channel 0";
    EXPECT_FLOAT_EQ(queued[0].field1, 60.5f) << "50 cents are half a semitone";
    EXPECT_FLOAT_EQ(queued[0].field2, 63.5f);
    EXPECT_EQ(queued[0].timestamp, 3);
    EXPECT_EQ(queued[1].type, kEventNote);
    EXPECT_EQ(queued[1].id, 2);
    EXPECT_FLOAT_EQ(queued[1].field2, 0.0f) << "note off is a note of velocity 0";
}

TEST_F(Vst3Processor, ControllerIdsBecomeControllersChannelPressureAndPitchBend) {
    ParameterChanges changes;
    changes.add(200000 + 7 * 16 + 2, 0, 0.2);
    changes.add(200000 + 7 * 16 + 2, 5, 100.0 / 127.0); // only the last point counts
    changes.add(202048, 4, 0.5);                        // controller 128, channel 0: channel pressure
    changes.add(202064 + 1, 6, 1.0);                    // controller 129, channel 1: pitch bend
    const std::vector<AM_MidiEvent> queued = queuedEventsOf(nullptr, &changes);
    EXPECT_DOUBLE_EQ(processor->getParamNormalized(200000 + 7 * 16 + 2), 100.0 / 127.0);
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
    handler.restarts.clear();
    ParameterChanges changes;
    changes.add(400001, 0, 5.0 / 127.0);
    changes.add(200000 + 0 * 16, 0, 1.0); // bank select
    queuedEventsOf(nullptr, &changes);
    EXPECT_TRUE(handler.restarts.empty()) << "never from the audio thread";
    EXPECT_DOUBLE_EQ(processor->getParamNormalized(400001), 5.0 / 127.0);
    // The engine's first idle tick may add its latency report to the same call.
    const int32_t expected = vst3::kParamValuesChanged | vst3::kParamTitlesChanged;
    EXPECT_EQ(handler.allFlags() & ~vst3::kLatencyChanged, expected);
    ASSERT_EQ(handler.restarts.size(), 1u);
}

TEST_F(Vst3Processor, HostBypassSetsTheEnginesBypassAndUnknownIdsAreIgnored) {
    ParameterChanges changes;
    changes.add(400000, 0, 1.0);
    changes.add(300000, 0, 1.0);
    queuedEventsOf(nullptr, &changes);
    EXPECT_EQ(processor->getEngine()->hostBypass, 1);
    ParameterChanges off;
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
    const ParamValueQueue* queue = outputs.find(static_cast<vst3::ParamID>(published->publishedIndex));
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->points.size(), 1024u);
    EXPECT_EQ(queue->points.front().first, 0);
    EXPECT_DOUBLE_EQ(queue->points.front().second, 0.0);

    // A change the host makes reaches the engine and is reported back as the engine's value.
    ParameterChanges again;
    ASSERT_EQ(processor->setParamNormalized(static_cast<vst3::ParamID>(published->publishedIndex), 1.0),
              vst3::kResultOk);
    StereoBlock next(64);
    next.data.outputParameterChanges = &again;
    ASSERT_EQ(processor->process(next.data), vst3::kResultOk);
    const ParamValueQueue* echoed = again.find(static_cast<vst3::ParamID>(published->publishedIndex));
    ASSERT_NE(echoed, nullptr);
    EXPECT_DOUBLE_EQ(echoed->points.back().second, 1.0);
}
