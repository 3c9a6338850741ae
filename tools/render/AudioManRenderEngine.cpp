/*
 * Passes the render tool's calls on to one product engine and turns its refusals into
 * RenderFailure. A parameter goes from its names through resolveParameter to a ParameterChange,
 * whose index and value changeParameter hands to the engine. Notes and controllers gather in the
 * engine's MIDI queue until renderBlock stores the block and its transport and renders. Between
 * blocks queuedEvents tracks how full that queue is, so a message that might not fit is refused
 * before it is sent.
 */
#include "render/AudioManRenderEngine.h"

#include <fmt/format.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "render/EngineParameters.h"
#include "render/RenderFailure.h"

namespace {

// The low four bits of these status bytes are zero, which addresses the first MIDI channel.
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kControlChange = 0xB0;
constexpr int32_t kMaxEventsPerController = 2;

// Spells the id as four characters, highest byte first: 0x41424344 gives "ABCD".
std::string idText(uint32_t id) {
    return {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
            static_cast<char>(id)};
}

} // namespace

// The engine is created in the body, not in the initializer list, so that the timer service is
// already in driven mode when the engine's constructor runs.
AudioManRenderEngine::AudioManRenderEngine(uint32_t id) : pluginId(id) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    engine = std::make_unique<Wendelgram_AudioMan>(id);
}

// Defaulted here because the header only declares Wendelgram_AudioMan, and the unique_ptr needs
// the complete type to delete it.
AudioManRenderEngine::~AudioManRenderEngine() = default;

std::string AudioManRenderEngine::describe() const {
    const ProcessDescription& description = *engine->getProcessDescription();
    if (engine->getPluginID() == Wendelgram_AudioMan::kPluginID)
        return fmt::format("{} (plug-in id {}), rendering offline", description.displayName,
                           idText(pluginId));
    return fmt::format(
        "{} (plug-in id {} has no plug-in definition: the framework's modules only), rendering "
        "offline",
        description.displayName, idText(pluginId));
}

void AudioManRenderEngine::setHost(const std::string& name, const std::string& api) {
    engine->setHostName(name.c_str());
    engine->setPluginAPI(api.c_str());
}

void AudioManRenderEngine::engage() {
    engine->engage();
    engine->setRenderMode(kRenderModeOffline);
}

// The rate goes into the render context before the engine resets; a refused rate throws first, and
// the engine is then not reset.
void AudioManRenderEngine::reset(double sampleRate) {
    if (!storeSampleRateDouble(*engine->getRenderContext(), sampleRate))
        throw RenderFailure(FailureKind::BadInput,
                            fmt::format("the engine refuses the sample rate {} Hz", sampleRate));
    engine->reset();
}

ParameterChange AudioManRenderEngine::resolveParameter(const std::string& module,
                                                       const std::string& parameter,
                                                       const std::string& value) {
    return resolveParameterByName(*engine, entryNames(), module, parameter, value);
}

void AudioManRenderEngine::changeParameter(const ParameterChange& change) {
    engine->setParameterValue(change.index, change.value, false);
}

// The listing is in the engine's internal order, so entry i is parameter i.
std::vector<ParameterListing> AudioManRenderEngine::listParameters() {
    std::vector<ParameterListing> listing = listEngineParameters(*engine, entryNames());
    // Display and complex parameters keep the text the listing gave them; the others get the
    // engine's text for their value.
    for (std::size_t i = 0; i < listing.size(); ++i)
        if (listing[i].kind != ParamKind::Display && listing[i].kind != ParamKind::Complex)
            listing[i].valueText = engine->getParameterValueString(static_cast<int32_t>(i), false);
    return listing;
}

// The returned function captures this object and asks the engine at each call, so it must not
// outlive the object. The names are copied into strings, and a null list gives an empty result.
EntryNames AudioManRenderEngine::entryNames() {
    return [this](int32_t index) {
        const AM_Name32* list = nullptr;
        const int32_t count = engine->getParameterValueStrings(index, &list, false);
        std::vector<std::string> names;
        for (int32_t entry = 0; list != nullptr && entry < count; ++entry)
            names.emplace_back(list[entry].text);
        return names;
    };
}

// The tool is the queue's only writer, so it knows when the next block's buffer is full.
void AudioManRenderEngine::sendNote(int32_t offset, int32_t key, int32_t velocity) {
    // Checked before anything is queued, so a refused note leaves queue and count as they were.
    if (queuedEvents >= AM_MidiEventFifo::kCapacity)
        throw RenderFailure(FailureKind::Unavailable,
                            fmt::format("the engine's MIDI queue takes at most {} events per block",
                                        AM_MidiEventFifo::kCapacity));
    // Velocity 0 becomes a note-off: key 60 gives 0x80, 60, 0, while velocity 100 gives 0x90, 60,
    // 100. The casts keep only the low byte, so key and velocity must already be in MIDI's range
    // of 0 to 127.
    const uint8_t message[3] = {velocity > 0 ? kNoteOn : kNoteOff, static_cast<uint8_t>(key),
                                static_cast<uint8_t>(velocity)};
    engine->processMidiMessage(message, offset);
    ++queuedEvents;
}

void AudioManRenderEngine::sendController(int32_t offset, int32_t controller, int32_t value) {
    // Room for two events is required, so with one place left a note is still accepted but a
    // controller is refused.
    if (queuedEvents + kMaxEventsPerController > AM_MidiEventFifo::kCapacity)
        throw RenderFailure(FailureKind::Unavailable,
                            fmt::format("the engine's MIDI queue takes at most {} events per block",
                                        AM_MidiEventFifo::kCapacity));
    const uint8_t message[3] = {kControlChange, static_cast<uint8_t>(controller),
                                static_cast<uint8_t>(value)};
    engine->processMidiMessage(message, offset);
    // Counts the full reserve whatever the message really used, so the tally may run ahead of the
    // queue.
    queuedEvents += kMaxEventsPerController;
}

void AudioManRenderEngine::renderBlock(float* const* inputs, float* const* outputs, int32_t frames,
                                       const BlockTransport& transport) {
    // Both pointer arrays must hold two channels of at least `frames` samples, as the channel
    // counts are fixed here.
    HostBlock block;
    block.numSamples = frames;
    block.inputs = inputs;
    block.numInputs = 2;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.tempo = transport.tempo;
    block.quartersPerBar = transport.quartersPerBar;
    RenderContext* context = engine->getRenderContext();
    // Block and transport must both be in the context before render, which works from them.
    storeHostBlock(*context, block);
    setCurrentQuarter(context, transport.quarter, transport.barStart, transport.playing);
    engine->render();
    // The next block starts with an empty tally, since the events sent so far were meant for the
    // block just rendered.
    queuedEvents = 0;
}

// Read afresh at each call, so a latency changed by later settings is seen.
int32_t AudioManRenderEngine::latency() {
    return engine->getProcessDescription()->latency;
}

std::string AudioManRenderEngine::stateText() {
    int32_t size = 0;
    // The text is read up to its terminating zero, not by `size`; a null result becomes an empty
    // string.
    const char* text = engine->getStateInfo(&size, 0, nullptr);
    return text != nullptr ? std::string(text) : std::string();
}

void AudioManRenderEngine::loadStateText(const std::string& text) {
    // The length is passed as a 32-bit number, so the text must stay below 2 GiB.
    engine->setStateInfo(text.data(), static_cast<int32_t>(text.size()), 1);
}

void AudioManRenderEngine::loadPreset(const std::string& path) {
    std::string failure;
    // The engine's own reason for the failure goes into the message, behind the option and the
    // path.
    if (!engine->loadPreset(path, &failure))
        throw RenderFailure(FailureKind::BadInput, fmt::format("--preset {}: {}", path, failure));
}

std::unique_ptr<RenderEngine> createRenderEngine(uint32_t pluginId) {
    return std::make_unique<AudioManRenderEngine>(pluginId);
}
