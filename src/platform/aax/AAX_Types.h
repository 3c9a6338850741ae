#pragma once

#include <cstddef>
#include <cstdint>

// The values of the AAX host interface that our plug-in code names: result codes, type ids, property
// numbers, categories, stem formats, MIDI node kinds, notifications and the records that cross the
// interface (MIDI packets, the plug-in chunk). Only what the adapter uses is declared; the numbers are
// those of the host interface. [any thread]

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;       // a four-character code, first character in the top byte
using AAX_CParamID = const char*;   // a parameter's identifier text
using AAX_CFieldIndex = int32_t;    // a field of an algorithm context, counted in pointer-sized slots
using AAX_CSampleRate = float;      // Hz
using AAX_CPropertyValue = int32_t; // the value of one property
using AAX_CProcPtrID = int32_t;     // which kind of create function a proc pointer is
using AAX_ProcPtr = void*;          // a create function, as the host stores it
using AAX_CTimestamp = uint32_t;    // frames from the start of the block
using AAX_CMeterType = int32_t;

// The process callback of a component: the contexts of every instance the host renders at once.
using AAX_CProcessProc = void (*)(void* const instancesBegin[], const void* instancesEnd);

constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20001;
constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;
constexpr AAX_Result AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008;
constexpr AAX_Result AAX_ERROR_INVALID_FIELD_INDEX = -20025;
constexpr AAX_Result AAX_ERROR_INVALID_ARGUMENT = -20041;

// Properties of a component's property map and of a meter's.
enum AAX_EProperty : int32_t {
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_CanBypass = 60,
    AAX_eProperty_SideChainInput = 116, // set with a side-chain input; what the host makes of it is its own
    AAX_eProperty_Meter_Type = 200,
    AAX_eProperty_Meter_Orientation = 201,
};

// Plug-in categories (bits).
constexpr uint32_t AAX_ePlugInCategory_None = 0x0;
constexpr uint32_t AAX_ePlugInCategory_EQ = 0x1;
constexpr uint32_t AAX_ePlugInCategory_Dynamics = 0x2;
constexpr uint32_t AAX_ePlugInCategory_Reverb = 0x8;
constexpr uint32_t AAX_ePlugInCategory_Delay = 0x10;
constexpr uint32_t AAX_ePlugInCategory_Modulation = 0x20;
constexpr uint32_t AAX_ePlugInCategory_Harmonic = 0x40;
constexpr uint32_t AAX_ePlugInCategory_SWGenerators = 0x800;

// Channel layouts of a component's audio ports: channel count in the low 16 bits.
constexpr int32_t AAX_eStemFormat_Mono = 1;
constexpr int32_t AAX_eStemFormat_Stereo = (1 << 16) | 2;

enum AAX_EMIDINodeType : int32_t {
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
    AAX_eMIDINodeType_Global = 2,
    AAX_eMIDINodeType_Transport = 3,
};

constexpr AAX_CMeterType AAX_eMeterType_Input = 0;
constexpr AAX_CMeterType AAX_eMeterType_Output = 1;

constexpr AAX_CProcPtrID kAAX_ProcPtrID_Create_EffectParameters = 0;
constexpr AAX_CProcPtrID kAAX_ProcPtrID_Create_EffectGUI = 1;

constexpr uint32_t AAX_eDataInPortType_Unbuffered = 1; // the last posted packet is what the render sees

// Notifications of AAX_CEffectParameters::NotificationReceived.
constexpr AAX_CTypeID AAX_eNotificationEvent_EnteringOfflineMode = 0x41586F66; // 'AXof'
constexpr AAX_CTypeID AAX_eNotificationEvent_ExitingOfflineMode = 0x41586F78;  // 'AXox'

// One MIDI message of a MIDI node's buffer.
struct AAX_CMidiPacket {
    AAX_CTimestamp mTimestamp; // frame of the block
    uint32_t mLength;          // bytes of mData in use, at most 4
    uint8_t mData[4];
    bool mIsImmediate;
};

// The packets a MIDI node holds for the current block.
struct AAX_CMidiStream {
    uint32_t mBufferSize; // packets in mBuffer
    AAX_CMidiPacket* mBuffer;
};

// A plug-in chunk: a fixed header and `fSize` bytes of data that follow it directly. The host allocates
// the record with room for the size the plug-in reported (AAX_CEffectParameters::GetChunkSize).
struct AAX_SPlugInChunk {
    int32_t fSize; // bytes of fData
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
    char fData[1]; // the first of fSize bytes
};

// Bytes of a chunk record with `dataSize` bytes of data.
constexpr std::size_t AAX_chunkRecordSize(std::size_t dataSize) {
    return offsetof(AAX_SPlugInChunk, fData) + dataSize;
}

static_assert(offsetof(AAX_SPlugInChunk, fChunkID) == 20);
static_assert(offsetof(AAX_SPlugInChunk, fData) == 56);
static_assert(sizeof(AAX_CMidiPacket) == 16);
