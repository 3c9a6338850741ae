#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"

constexpr uint32_t kWendelgramPluginId = fourCharCode("Qmvk");

// The host's transport for one block.
struct BlockTransport {
    double tempo = 120.0;        // quarters per minute
    double quarter = 0.0;        // song position at the block's first frame, in quarters
    double barStart = 0.0;       // position of the current bar's start, in quarters
    float quartersPerBar = 4.0f; // 4/4
    bool playing = true;
};

// One parameter as --print-params shows it.
struct ParameterListing {
    std::string module; // the module's short name, as the preset text uses it
    std::string shortName;
    std::string longName;
    ParamKind kind = ParamKind::Continuous;
    float minimum = 0.0f;
    float maximum = 0.0f; // for data parameters: the size in bytes
    float defaultValue = 0.0f;
    float value = 0.0f;
    std::string valueText = {}; // the engine's text of the value ("50.00", "On"); empty for meters and data
    // A stepped parameter's entry names, for the values minimum, minimum + 1...
    std::vector<std::string> entries = {};
};

// A parameter setting checked against the engine: the parameter's internal index and the value in its own
// units, ready to be made at any time of the render.
struct ParameterChange {
    int32_t index = 0;
    float value = 0.0f;
};

// What the render tool needs from an engine: the part of a host adapter that the tool plays. The tool calls,
// in this order: setHost, engage, reset, then any resolveParameter, changeParameter, listParameters; per
// block any changeParameter and sendNote for that block, then renderBlock; at the end latency and stateText.
// Every call comes from the tool's one thread. Requests the engine refuses throw RenderFailure: CommandLine
// for names or values it rejects (the message names the valid choices), Unavailable for what the engine does
// not offer or cannot take now.
class RenderEngine {
public:
    virtual ~RenderEngine() = default;

    // One line that says which engine renders, for the tool's output.
    virtual std::string describe() const = 0;

    // The host's name and the plug-in interface it uses, as an adapter passes them before engage.
    virtual void setHost(const std::string& hostName, const std::string& pluginApi) = 0;
    // Builds the engine's modules and its memory. Once.
    virtual void engage() = 0;
    // Sets the sample rate in Hz and clears the audio state, as a host does before it starts rendering.
    virtual void reset(double sampleRate) = 0;

    // Checks a setting of parameter `parameter` of module `module` (short names, as the preset text uses
    // them) to `value`: a number in the parameter's own units, or for a stepped parameter its index or one
    // of its entry names.
    virtual ParameterChange resolveParameter(const std::string& module, const std::string& parameter,
                                             const std::string& value) = 0;
    // Makes a checked change through the engine's parameter interface, as a host does.
    virtual void changeParameter(const ParameterChange& change) = 0;
    // Every module's parameters, in the engine's order.
    virtual std::vector<ParameterListing> listParameters() = 0;

    // Queues a MIDI note-on (velocity 1-127) or note-off (velocity 0) of key `key` on channel 1 for the next
    // block, at frame `offset` of it. A note the engine's queue cannot take is refused as unavailable.
    virtual void sendNote(int32_t offset, int32_t key, int32_t velocity) = 0;
    // Hands a MIDI controller change (controller 0-127, value 0-127) on channel 1 to the engine for the
    // next block, at frame `offset` of it, as a host's MIDI input would: learning and assignments act at
    // once, the engine's modules get it through the queue. One the queue cannot take is refused as
    // unavailable.
    virtual void sendController(int32_t offset, int32_t controller, int32_t value) = 0;
    // Renders `frames` frames (1 to 4096): two input channels (one buffer twice for a mono source) into two
    // output channels, with the block's transport. Buffers are the caller's and are not kept.
    virtual void renderBlock(float* const* inputs, float* const* outputs, int32_t frames,
                             const BlockTransport& transport) = 0;

    // The latency in frames that the engine reports now.
    virtual int32_t latency() = 0;
    // The engine's state as the preset text writes it.
    virtual std::string stateText() = 0;
    // Restores the instance from a state text as stateText gives it.
    virtual void loadStateText(const std::string& text) = 0;
    // Loads a preset file as a user does (by its extension). Throws RenderFailure (BadInput) with the
    // engine's reason when it cannot be loaded; the instance is then unchanged.
    virtual void loadPreset(const std::string& path) = 0;
};
