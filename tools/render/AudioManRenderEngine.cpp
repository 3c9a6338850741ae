#include "render/AudioManRenderEngine.h"

#include <fmt/format.h>

#include "AudioModulesFrame/AM_AudioMan.h"
#include "AudioModulesFrame/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/AM_RenderContext.h"
#include "render/EngineParameters.h"
#include "render/RenderFailure.h"

namespace {

std::string idText(uint32_t id) {
    return {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
            static_cast<char>(id)};
}

[[noreturn]] void unavailable(const std::string& message) {
    throw RenderFailure(FailureKind::Unavailable, message);
}

} // namespace

AudioManRenderEngine::AudioManRenderEngine(uint32_t id)
    : pluginId(id), engine(std::make_unique<AM_AudioMan>()) {}

AudioManRenderEngine::~AudioManRenderEngine() = default;

std::string AudioManRenderEngine::describe() const {
    return fmt::format("framework engine for plug-in id {} without product modules: the audio passes through "
                       "unchanged (the product engine Wendelgram_AudioMan is not built yet)",
                       idText(pluginId));
}

void AudioManRenderEngine::setHost(const std::string& name, const std::string& api) {
    engine->setHostName(name.c_str());
    engine->setPluginAPI(api.c_str());
}

// The plain engine reports the 16 frames of its construction until an idle tick sees the root's latency
// change; the tool renders at once, so it settles the latency itself.
void AudioManRenderEngine::engage() {
    engine->engage();
    engine->setLatency(engine->getRootCircuit()->getLatency());
}

void AudioManRenderEngine::reset(double sampleRate) {
    if (!storeSampleRateDouble(*engine->getRenderContext(), sampleRate))
        throw RenderFailure(FailureKind::BadInput,
                            fmt::format("the engine refuses the sample rate {} Hz", sampleRate));
    engine->reset();
}

void AudioManRenderEngine::setParameter(const std::string& module, const std::string& parameter,
                                        double value) {
    setParameterByName(*engine, module, parameter, value);
}

std::vector<ParameterListing> AudioManRenderEngine::listParameters() {
    std::vector<ParameterListing> listing = listEngineParameters(*engine);
    if (listing.empty()) unavailable("the engine has no parameters");
    return listing;
}

void AudioManRenderEngine::sendNote(int32_t, int32_t, int32_t) {
    unavailable("the engine has no MIDI queue");
}

void AudioManRenderEngine::renderBlock(float* const* inputs, float* const* outputs, int32_t frames,
                                       const BlockTransport& transport) {
    HostBlock block;
    block.numSamples = frames;
    block.inputs = inputs;
    block.numInputs = 2;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.tempo = transport.tempo;
    block.quartersPerBar = transport.quartersPerBar;
    RenderContext* context = engine->getRenderContext();
    storeHostBlock(*context, block);
    setCurrentQuarter(context, transport.quarter, transport.barStart, transport.playing);
    engine->render();
}

int32_t AudioManRenderEngine::latency() {
    return engine->getProcessDescription()->latency;
}

std::string AudioManRenderEngine::stateText() {
    unavailable("the engine has no state handler");
}

std::unique_ptr<RenderEngine> createRenderEngine(uint32_t pluginId) {
    return std::make_unique<AudioManRenderEngine>(pluginId);
}
