// A small VST 2.4 host: loads the built plug-in library with the dynamic loader and drives it only through
// VSTPluginMain, the effect record and the dispatcher, as a host does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
#include "product/Wendelgram_AudioMan.h"
#include "render/AudioManRenderEngine.h"
#include "render/RenderFailure.h"
#include "support/AudioBufferBlocks.h"
#include "support/StereoSignal.h"
#include "support/TemporaryPluginFolder.h"
#include "support/Vst2FakeHost.h"

namespace {

using PluginMain = AEffect* (*)(VstHostCallback);

// The library, loaded once per test from a temporary folder with a data folder of its own.
class Vst2Library {
public:
    // The folder has to exist before its path is asked for, and it does because `installed` is
    // declared first and members are built in that order. Destruction runs the other way, so the
    // library object goes before the folder that holds its file.
    Vst2Library() : library(installed.libraryPath().c_str()) {}
    bool isLoaded() const { return library.isLoaded(); }
    // The symbol is only cast here, not checked, so a caller has to know that the library is
    // loaded and the name is found before it calls the result.
    PluginMain entry(const char* name) const { return reinterpret_cast<PluginMain>(library.symbol(name)); }

private:
    TemporaryPluginFolder installed{WENDELGRAM_VST2_PLUGIN, ""};
    platform::SharedLibrary library;
};

// One effect of the library, closed at the end as a host closes it.
class Vst2Effect {
public:
    // The entry point is called straight away, without a check of the symbol. The tests create
    // their Vst2FakeHost before the effect, so the host is there for questions during construction
    // and is still there when the destructor sends effClose.
    explicit Vst2Effect(const Vst2Library& library)
        : effect(library.entry("VSTPluginMain")(Vst2FakeHost::callback())) {}
    ~Vst2Effect() {
        // The entry point can answer null, as it does for a host of version 0, and then there is
        // no dispatcher to call.
        if (effect != nullptr) call(vst2::effClose);
    }
    // A copy would hold the same record, and effClose would be sent twice for one effect.
    Vst2Effect(const Vst2Effect&) = delete;
    Vst2Effect& operator=(const Vst2Effect&) = delete;

    // Opcodes differ in which arguments they read, so the ones a caller leaves out go as zero or
    // null. The effect itself must not be null here.
    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    // The text an opcode writes into a buffer of 256 bytes filled with 0x7F beforehand, and whether it
    // wrote nothing at or after byte `limit`.
    std::string text(int32_t opcode, int32_t index, std::size_t limit, bool* bounded = nullptr) {
        char buffer[256];
        std::memset(buffer, 0x7F, sizeof buffer);
        call(opcode, index, 0, buffer);
        // The check starts at `limit`, so a terminating zero written exactly there already counts
        // as an overrun: a text of `limit` characters does not fit, one of `limit - 1` does.
        if (bounded != nullptr)
            *bounded = std::all_of(buffer + limit, buffer + sizeof buffer, [](char c) { return c == 0x7F; });
        // strnlen stops at `limit`, so a text left without a terminator comes back cut to that
        // length instead of running on into the 0x7F filling.
        return std::string(buffer, strnlen(buffer, limit));
    }
    // Index 1 asks for the preset alone and 0 for the whole bank. The plug-in answers with a
    // pointer to its own memory, so the bytes are copied at once and the string outlives later
    // calls and the effect itself. A size of zero or less, or a null pointer, gives an empty
    // string.
    std::string chunk(bool isPreset = false) {
        void* data = nullptr;
        const intptr_t size = call(vst2::effGetChunk, isPreset ? 1 : 0, 0, &data);
        return size > 0 && data != nullptr
                   ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                   : std::string();
    }
    // Rate and block size are set while the effect is still off. effMainsChanged with value 1
    // comes last because it switches processing on, and the effect should know both settings by
    // then.
    void start(float rate, int32_t blockFrames) {
        call(vst2::effOpen);
        call(vst2::effSetSampleRate, 0, 0, nullptr, rate);
        call(vst2::effSetBlockSize, 0, blockFrames);
        call(vst2::effMainsChanged, 0, 1);
    }

    // Public because the tests read the record's fields and call setParameter, getParameter and
    // processReplacing on it directly, past the dispatcher.
    AEffect* effect;
};

// The plug-in as the render tool's engine: the render loop drives it block by block exactly as it drives
// the engine of wendelgram-render, with the block's transport handed over as the host's time information.
class Vst2RenderEngine : public RenderEngine {
public:
    // The host is kept by reference and written to before each block, so it must outlive this
    // engine.
    Vst2RenderEngine(const Vst2Library& library, Vst2FakeHost& fakeHost) : host(fakeHost), effect(library) {}

    std::string describe() const override { return "the VST 2.4 plug-in"; }
    void setHost(const std::string& hostName, const std::string&) override { host.productName = hostName; }
    void engage() override {}
    // Opens and switches on the effect in one go. The block size is announced as 0 here; the real
    // length arrives with each processReplacing call.
    void reset(double sampleRate) override { effect.start(static_cast<float>(sampleRate), 0); }
    // Parameter access, like preset loading below, throws instead of doing nothing, so a render
    // job that relies on it fails loudly and cannot produce a misleading comparison.
    ParameterChange resolveParameter(const std::string&, const std::string&, const std::string&) override {
        throw RenderFailure(FailureKind::Unavailable, "not through the plug-in");
    }
    void changeParameter(const ParameterChange&) override {
        throw RenderFailure(FailureKind::Unavailable, "not through the plug-in");
    }
    std::vector<ParameterListing> listParameters() override { return {}; }
    // Velocity 0 is sent as a real note-off: key 60 at velocity 100 becomes 0x90 60 100, and key
    // 60 at velocity 0 becomes 0x80 60 0. The low half of the status stays 0, which is the first
    // MIDI channel.
    void sendNote(int32_t offset, int32_t key, int32_t velocity) override {
        sendMidi(offset, velocity > 0 ? 0x90 : 0x80, key, velocity);
    }
    void sendController(int32_t offset, int32_t controller, int32_t value) override {
        sendMidi(offset, 0xB0, controller, value);
    }
    // Each message travels in a list of its own. Both the event and the list live on the stack, so
    // their addresses hold only until the dispatcher call returns.
    void sendMidi(int32_t offset, int32_t status, int32_t data1, int32_t data2) {
        VstMidiEvent event{};
        event.type = vst2::kEventTypeMidi;
        event.byteSize = sizeof event;
        event.deltaFrames = offset;
        // The record stores plain chars. A status such as 0x90 turns negative where char is
        // signed, but its eight bits stay the same.
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        effect.call(vst2::effProcessEvents, 0, 0, &events);
    }
    void renderBlock(float* const* inputs, float* const* outputs, int32_t frames,
                     const BlockTransport& transport) override {
        VstTimeInfo& time = host.timeInfo;
        // The plug-in fetches the time through the host callback, so the record must be filled
        // before processReplacing. Clearing it first keeps a playing flag of the previous block
        // from surviving into a stopped one.
        time = VstTimeInfo{};
        time.ppqPos = transport.quarter;
        time.barStartPos = transport.barStart;
        time.tempo = transport.tempo;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = transport.playing ? vst2::kTransportPlaying : 0;
        // The casts are needed because the VST 2 signature takes pointer arrays without const.
        effect.effect->processReplacing(effect.effect, const_cast<float**>(inputs),
                                        const_cast<float**>(outputs), frames);
    }
    void loadPreset(const std::string&) override {
        throw RenderFailure(FailureKind::Unavailable, "not through the plug-in");
    }
    int32_t latency() override { return effect.effect->initialDelay; }
    // The preset form is used both here and in loadStateText, so a text taken from one can be
    // handed to the other. It lacks the bank's leading program name line.
    std::string stateText() override { return effect.chunk(true); }
    void loadStateText(const std::string& text) override {
        effect.call(vst2::effSetChunk, 1, static_cast<intptr_t>(text.size()), const_cast<char*>(text.data()));
    }

private:
    Vst2FakeHost& host;
    Vst2Effect effect;
};

// The arguments of the noise are fixed, and one buffer feeds both engines, so a difference between
// their outputs cannot come from the input.
AudioBuffer noiseInput(int frames) {
    const StereoSignal noise = noiseSignal(frames, 0.5f, 7);
    AudioBuffer input;
    input.sampleRate = 44100;
    input.channels = {noise.left, noise.right};
    return input;
}

} // namespace

// The whole list of exports is Vst2ExportsTest's.
TEST(Vst2Plugin, TheEntryPointsAreFoundAndAHostOfVersionZeroGetsNothing) {
    Vst2Library library;
    ASSERT_TRUE(library.isLoaded()) << WENDELGRAM_VST2_PLUGIN;
    ASSERT_NE(library.entry("VSTPluginMain"), nullptr);
    // Both names must lead to the same function, so a host that looks up the older one gets
    // identical behaviour.
    EXPECT_EQ(library.entry("main"), library.entry("VSTPluginMain"));

    Vst2FakeHost host;
    // The version is changed before the entry point runs, because the callback is all the plug-in
    // is given to ask the host with. The second call passes no callback at all and must also end
    // in null.
    host.version = 0;
    EXPECT_EQ(library.entry("VSTPluginMain")(Vst2FakeHost::callback()), nullptr);
    EXPECT_EQ(library.entry("VSTPluginMain")(nullptr), nullptr);
}

TEST(Vst2Plugin, TheEffectRecordDescribesTheProduct) {
    Vst2Library library;
    Vst2FakeHost host;
    Vst2Effect effect(library);
    ASSERT_NE(effect.effect, nullptr);
    const AEffect& record = *effect.effect;
    EXPECT_EQ(record.magic, vst2::kEffectMagic);
    EXPECT_EQ(static_cast<uint32_t>(record.uniqueID), fourCharCode("Qmvk"));
    EXPECT_EQ(record.numPrograms, 1);
    EXPECT_GT(record.numParams, 1);
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    // Compared as a whole, so an additional flag fails the test just as a missing one does.
    EXPECT_EQ(record.flags, vst2::kFlagCanReplacing | vst2::kFlagProgramChunks | vst2::kFlagHasEditor);
    EXPECT_EQ(record.version, 1);

    bool bounded = false;
    EXPECT_EQ(effect.text(vst2::effGetEffectName, 0, vst2::kMaxEffectNameLength, &bounded), "Wendelgram");
    EXPECT_TRUE(bounded);
    EXPECT_EQ(effect.text(vst2::effGetVendorString, 0, vst2::kMaxVendorStringLength), "zivo");
    EXPECT_EQ(effect.text(vst2::effGetProductString, 0, vst2::kMaxProductStringLength), "Wendelgram 1.0.1");
    EXPECT_EQ(effect.call(vst2::effGetVendorVersion), 65537);
    EXPECT_EQ(effect.call(vst2::effGetPlugCategory), vst2::kPlugCategoryEffect);
    EXPECT_EQ(effect.call(vst2::effGetVstVersion), vst2::kVstVersion);

    struct CanDo {
        const char* text;
        intptr_t answer;
    };
    // Besides the abilities that are claimed, the rows hold two that must be answered with 0: a
    // host could otherwise send offline work or wait for events from the plug-in.
    for (const CanDo& row :
         {CanDo{"receiveVstEvents", 1}, CanDo{"receiveVstMidiEvent", 1}, CanDo{"receiveVstTimeInfo", 1},
          CanDo{"2in2out", 1}, CanDo{"plugAsChannelInsert", 1}, CanDo{"plugAsSend", 1},
          CanDo{"NKSCallbacks", 1}, CanDo{"offline", 0}, CanDo{"sendVstEvents", 0}})
        EXPECT_EQ(effect.call(vst2::effCanDo, 0, 0, const_cast<char*>(row.text)), row.answer) << row.text;
    // Here the text pointer is null, and the answer must be 0 without a string being read.
    EXPECT_EQ(effect.call(vst2::effCanDo), 0);
}

TEST(Vst2Plugin, ParametersRoundTripAndTheirTextsStayInsideTheHostsBuffers) {
    Vst2Library library;
    Vst2FakeHost host;
    Vst2Effect effect(library);
    AEffect* record = effect.effect;
    for (int32_t index = 0; index < record->numParams; ++index) {
        SCOPED_TRACE(index);
        bool bounded = false;
        const std::string name =
            effect.text(vst2::effGetParamName, index, vst2::kMaxParameterTextLength, &bounded);
        EXPECT_TRUE(bounded);
        // The part before the separator tells parameters of the same short name apart for the
        // user.
        EXPECT_NE(name.find(": "), std::string::npos) << name;
        effect.text(vst2::effGetParamDisplay, index, vst2::kMaxParameterTextLength, &bounded);
        EXPECT_TRUE(bounded);
        effect.text(vst2::effGetParamLabel, index, vst2::kMaxParameterTextLength, &bounded);
        EXPECT_TRUE(bounded);
        EXPECT_EQ(effect.call(vst2::effCanBeAutomated, index), 1);
    }

    // The last published parameter, set half-way and read back by its published and internal index.
    const int32_t last = record->numParams - 1;
    record->setParameter(record, last, 0.0f);
    const float low = record->getParameter(record, last);
    record->setParameter(record, last, 1.0f);
    const float high = record->getParameter(record, last);
    EXPECT_FLOAT_EQ(low, 0.0f);
    EXPECT_FLOAT_EQ(high, 1.0f);
    // One below the first index and one past the last: both read as 0 instead of reaching outside
    // the parameter list.
    EXPECT_EQ(record->getParameter(record, -1), 0.0f);
    EXPECT_EQ(record->getParameter(record, record->numParams), 0.0f);
    record->setParameter(record, 123456, 0.5f); // neither published nor internal: ignored
}

TEST(Vst2Plugin, AProgramNameTooLongForTheHostIsShortenedAndTheChunkCarriesIt) {
    Vst2Library library;
    Vst2FakeHost host;
    Vst2Effect effect(library);
    bool bounded = false;
    EXPECT_EQ(effect.text(vst2::effGetProgramName, 0, vst2::kMaxProgramNameLength, &bounded), "initialize");
    // The name has 30 characters. The expected short form keeps the first 20 and adds three dots,
    // which makes 23 before the terminating zero.
    char longName[] = "A Thirty Character Program Nam";
    effect.call(vst2::effSetProgramName, 0, 0, longName);
    EXPECT_EQ(effect.text(vst2::effGetProgramName, 0, vst2::kMaxProgramNameLength, &bounded),
              "A Thirty Character P...");
    EXPECT_TRUE(bounded);
    EXPECT_EQ(effect.text(vst2::effGetProgramNameIndexed, 0, vst2::kMaxProgramNameLength, &bounded),
              "A Thirty Character P...");
    // The bank opens with the program name in its shortened form, so the long original is not
    // carried along. The preset chunk has no such line.
    EXPECT_TRUE(effect.chunk().starts_with("#pgm=A Thirty Character P...\n"));
    EXPECT_FALSE(effect.chunk(true).starts_with("#pgm="));
}

TEST(Vst2Plugin, AChunkReadIntoAFreshInstanceWritesBackTheSameBytes) {
    Vst2Library library;
    Vst2FakeHost host;
    std::string bank;
    std::string preset;
    {
        Vst2Effect first(library);
        first.start(48000.0f, 512);
        AEffect* record = first.effect;
        // Every third parameter is moved, so the state mixes changed values with untouched ones.
        for (int32_t index = 0; index < record->numParams; index += 3)
            record->setParameter(record, index, 0.25f);
        char name[] = "Round Trip";
        first.call(vst2::effSetProgramName, 0, 0, name);
        bank = first.chunk();
        preset = first.chunk(true);
    }
    ASSERT_FALSE(bank.empty());
    // The first effect is closed by now, so what arrives here can come from the copied chunk
    // alone. This instance is not started, which shows that a chunk is taken before effOpen.
    Vst2Effect second(library);
    EXPECT_EQ(second.call(vst2::effSetChunk, 0, static_cast<intptr_t>(bank.size()), bank.data()), 1);
    EXPECT_EQ(second.text(vst2::effGetProgramName, 0, vst2::kMaxProgramNameLength), "Round Trip");
    EXPECT_EQ(second.chunk(), bank);
    EXPECT_EQ(second.chunk(true), preset);

    Vst2Effect third(library);
    const std::string fresh = third.chunk();
    // Eight characters with no line end after the name, followed below by a null pointer with a
    // claimed size of 100. Both calls answer 1, and the chunk must still equal the one taken
    // beforehand.
    char tiny[] = "#pgm=abc";
    EXPECT_EQ(third.call(vst2::effSetChunk, 0, 8, tiny), 1);
    EXPECT_EQ(third.call(vst2::effSetChunk, 0, 100, nullptr), 1);
    EXPECT_EQ(third.chunk(), fresh);
}

// The same input, settings and block length through the plug-in and through the render tool's engine give
// the same output, sample for sample. The tape's noise comes from a generator each library holds for its
// process: both start from its load state, the test's own by a reset and the plug-in's by a library
// loaded afresh, so that what other tests of the process drew before changes nothing.
TEST(Vst2Plugin, ProcessingMatchesTheRenderToolsEngine) {
    const AudioBuffer input = noiseInput(44100 / 2);
    // Neither length divides the 22050 input frames or the 33075 with the tail: 64 leaves 34 and
    // 51 over, 100 leaves 50 and 75.
    for (const int32_t blockFrames : {64, 100}) {
        SCOPED_TRACE(blockFrames);
        Vst2Library library;
        fastRandomReset();
        RenderJob job;
        job.blockFrames = blockFrames;
        job.tailFrames = 44100 / 4;
        job.notes = {{1000, 60, 100}, {5000, 60, 0}};

        AudioManRenderEngine reference(Wendelgram_AudioMan::kPluginID);
        reference.setHost("wendelgram-render", "Render");
        reference.engage();
        reference.reset(input.sampleRate);
        const AudioBuffer expected = renderBuffer(reference, input, job);

        Vst2FakeHost host;
        host.processLevel = vst2::kProcessLevelOffline; // the render tool renders offline
        Vst2RenderEngine plugin(library, host);
        plugin.setHost("wendelgram-render", "VST2");
        plugin.reset(input.sampleRate);
        const AudioBuffer rendered = renderBuffer(plugin, input, job);

        // This must stop the test on a difference, because std::mismatch below walks the second
        // buffer for the length of the first.
        ASSERT_EQ(rendered.frames(), expected.frames());
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const std::vector<float>& a = rendered.channels[channel];
            const std::vector<float>& b = expected.channels[channel];
            const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin());
            EXPECT_EQ(mismatch.first, a.end())
                << "channel " << channel << " differs from frame " << (mismatch.first - a.begin());
        }
        // Two silent outputs would match as well, so the level shows that something was really
        // rendered.
        float peak = 0.0f;
        for (float sample : rendered.channels[0])
            peak = std::max(peak, std::abs(sample));
        EXPECT_GT(peak, 0.01f);
        EXPECT_EQ(host.lastTimeFilter, 0xAE06);
    }
}
