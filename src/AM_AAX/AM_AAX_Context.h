#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/aax/AAX_HostServices.h"
#include "platform/aax/AAX_Types.h"

class AM_AudioMan;

// The algorithm context the host hands to the render callback for each instance: one pointer-sized field
// per index, laid out as the effect description declares them (AM_AAX_Descriptions.cpp). The host owns
// what every field points to. [audio thread]
struct AM_AAX_AlgorithmContext {
    const int32_t* bypass;        // data-in port: the master bypass, 0 = not bypassed
    AAX_IMIDINode* midiIn;        // incoming MIDI packets of the block
    AAX_IMIDINode* midiOut;       // where incoming packets are passed through
    AAX_IMIDINode* midiTransport; // the host transport
    AM_AudioMan* const* engine;   // private data: the instance's engine, written by ResetFieldData
    float* const* inputs;         // input channel buffers
    float* const* outputs;        // output channel buffers
    const int32_t* bufferLength;  // frames of the block
    float* const* meters;         // declared only: nothing writes meter values
    const int32_t* sideChain;     // index of the side-chain channel among the inputs (0: none)
};

// The field index of each member, as the description declares it.
namespace AM_AAX_Field {
constexpr AAX_CFieldIndex kBypass = 0;
constexpr AAX_CFieldIndex kMidiIn = 1;
constexpr AAX_CFieldIndex kMidiOut = 2;
constexpr AAX_CFieldIndex kMidiTransport = 3;
constexpr AAX_CFieldIndex kEngine = 4;
constexpr AAX_CFieldIndex kAudioIn = 5;
constexpr AAX_CFieldIndex kAudioOut = 6;
constexpr AAX_CFieldIndex kBufferLength = 7;
constexpr AAX_CFieldIndex kMeters = 8;
constexpr AAX_CFieldIndex kSideChain = 9;
constexpr int32_t kCount = 10;
} // namespace AM_AAX_Field

#define AM_AAX_CHECK_FIELD(member, index)                                                                    \
    static_assert(offsetof(AM_AAX_AlgorithmContext, member) == (index) * sizeof(void*))
AM_AAX_CHECK_FIELD(bypass, AM_AAX_Field::kBypass);
AM_AAX_CHECK_FIELD(midiIn, AM_AAX_Field::kMidiIn);
AM_AAX_CHECK_FIELD(midiOut, AM_AAX_Field::kMidiOut);
AM_AAX_CHECK_FIELD(midiTransport, AM_AAX_Field::kMidiTransport);
AM_AAX_CHECK_FIELD(engine, AM_AAX_Field::kEngine);
AM_AAX_CHECK_FIELD(inputs, AM_AAX_Field::kAudioIn);
AM_AAX_CHECK_FIELD(outputs, AM_AAX_Field::kAudioOut);
AM_AAX_CHECK_FIELD(bufferLength, AM_AAX_Field::kBufferLength);
AM_AAX_CHECK_FIELD(meters, AM_AAX_Field::kMeters);
AM_AAX_CHECK_FIELD(sideChain, AM_AAX_Field::kSideChain);
#undef AM_AAX_CHECK_FIELD
static_assert(sizeof(AM_AAX_AlgorithmContext) == AM_AAX_Field::kCount * sizeof(void*));

// The data-in port's packet and the private data: sizes in bytes, from the types they carry.
constexpr uint32_t kAM_AAX_BypassPacketSize = sizeof(int32_t);
constexpr uint32_t kAM_AAX_EnginePointerSize = sizeof(AM_AudioMan*);
