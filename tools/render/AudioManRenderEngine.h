#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/EngineParameters.h"
#include "render/RenderEngine.h"

class Wendelgram_AudioMan;

// The render tool's engine: the product engine Wendelgram_AudioMan, driven as a host adapter drives it. The
// host name and plug-in interface are set before engage; each block is stored in the render context with
// storeHostBlock, the transport set with setCurrentQuarter, then the engine renders; parameters are found
// by name and set through the engine's parameter interface (setParameterValue, as an adapter does), notes
// through its MIDI queue, the state text comes from its parameter manager.
//
// The tool renders offline on its one thread: the engine is told so (render mode offline), so that its
// first render runs the idle work itself and the latency of the settings made before it is reported before
// any audio comes out. The process-wide timer service is driven by nobody, so no other thread ticks the
// engine.
class AudioManRenderEngine : public RenderEngine {
public:
    explicit AudioManRenderEngine(uint32_t pluginId);
    ~AudioManRenderEngine() override;

    std::string describe() const override;
    void setHost(const std::string& hostName, const std::string& pluginApi) override;
    void engage() override;
    void reset(double sampleRate) override;
    ParameterChange resolveParameter(const std::string& module, const std::string& parameter,
                                     const std::string& value) override;
    void changeParameter(const ParameterChange& change) override;
    std::vector<ParameterListing> listParameters() override;
    // Refuses as unavailable a note that the engine's MIDI queue cannot take for the next block.
    void sendNote(int32_t offset, int32_t key, int32_t velocity) override;
    void renderBlock(float* const* inputs, float* const* outputs, int32_t frames,
                     const BlockTransport& transport) override;
    int32_t latency() override;
    std::string stateText() override;
    void loadStateText(const std::string& text) override;
    void loadPreset(const std::string& path) override;

private:
    // The engine's entry names of a parameter by internal index.
    EntryNames entryNames();

    uint32_t pluginId;
    std::unique_ptr<Wendelgram_AudioMan> engine;
    int32_t queuedEvents = 0; // MIDI events sent for the next block
};

// The engine the render tool renders through for plug-in id `pluginId`.
std::unique_ptr<RenderEngine> createRenderEngine(uint32_t pluginId);
