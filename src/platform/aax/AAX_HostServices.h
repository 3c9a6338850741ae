#pragma once

#include <cstdint>

#include "platform/aax/AAX_Types.h"

// What the host offers a running instance: the controller (sample rate, latency, packets for the
// algorithm context), the MIDI nodes of the context and the transport behind the transport node.

// The host's automation of one instance, as the plug-in's own edits of automatable parameters reach it: a
// touch before the first value of an edit, each value, a release after the last. [GUI thread]
class AAX_IAutomationDelegate {
public:
    virtual AAX_Result PostTouchRequest(AAX_CParamID id) = 0;
    virtual AAX_Result PostSetValueRequest(AAX_CParamID id, double normalized) = 0;
    virtual AAX_Result PostReleaseRequest(AAX_CParamID id) = 0;

protected:
    ~AAX_IAutomationDelegate() = default;
};

// The host's side of one instance. [not the audio thread]
class AAX_IController {
public:
    // The host's automation delegate; null for a host that offers none.
    virtual AAX_IAutomationDelegate* GetAutomationDelegate() { return nullptr; }
    virtual AAX_Result GetSampleRate(AAX_CSampleRate* rate) const = 0;
    virtual AAX_Result SetSignalLatency(int32_t frames) = 0;
    // Hands `size` bytes to the data-in port `field` of the instance's algorithm context; the render sees
    // them from its next block on.
    virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) = 0;

protected:
    ~AAX_IController() = default;
};

// The host's transport, as the render callback reads it. Positions are in ticks of the host's tick rate,
// sample locations in frames since the session start. [audio thread]
class AAX_ITransport {
public:
    virtual AAX_Result GetCurrentTempo(double* quartersPerMinute) const = 0;
    virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;
    virtual AAX_Result GetTicksPerQuarter(uint32_t* ticks) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const = 0;
    // Bar and beat are 1-based; display ticks count from the beat's start.
    virtual AAX_Result GetBarBeatPosition(int32_t* bar, int32_t* beat, int64_t* displayTicks,
                                          int64_t sampleLocation) const = 0;
    virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const = 0;
    virtual AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* loopStartTicks,
                                              int64_t* loopEndTicks) const = 0;

protected:
    ~AAX_ITransport() = default;
};

// A MIDI node field of an algorithm context. [audio thread]
class AAX_IMIDINode {
public:
    // The packets that arrived for this block (input nodes); never null.
    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    // Sends a packet out of the node (output nodes).
    virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
    // The host transport (transport nodes); null elsewhere.
    virtual AAX_ITransport* GetTransport() = 0;

protected:
    ~AAX_IMIDINode() = default;
};
