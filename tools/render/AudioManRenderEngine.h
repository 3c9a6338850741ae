#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/RenderEngine.h"

class AM_AudioMan;

// The render tool's engine on the framework's AM_AudioMan, driven as a host adapter drives it: each block is
// stored in the render context with storeHostBlock, the transport set with setCurrentQuarter, then the
// engine renders; parameters go through the engine's parameter interface by name.
//
// The engine it holds is the framework engine without product modules: the plain root circuit, which passes
// the audio through unchanged (after the 16-frame carry-over for blocks that are no multiple of 16 frames).
// That engine has no parameter manager, MIDI queue or state handler, so setParameter and listParameters
// find no parameters and sendNote and stateText refuse as unavailable.
class AudioManRenderEngine : public RenderEngine {
public:
    explicit AudioManRenderEngine(uint32_t pluginId);
    ~AudioManRenderEngine() override;

    std::string describe() const override;
    void setHost(const std::string& hostName, const std::string& pluginApi) override;
    void engage() override;
    void reset(double sampleRate) override;
    void setParameter(const std::string& module, const std::string& parameter, double value) override;
    std::vector<ParameterListing> listParameters() override;
    void sendNote(int32_t offset, int32_t key, int32_t velocity) override;
    void renderBlock(float* const* inputs, float* const* outputs, int32_t frames,
                     const BlockTransport& transport) override;
    int32_t latency() override;
    std::string stateText() override;

private:
    uint32_t pluginId;
    std::unique_ptr<AM_AudioMan> engine;
};

// The engine the render tool renders through for plug-in id `pluginId`.
std::unique_ptr<RenderEngine> createRenderEngine(uint32_t pluginId);
