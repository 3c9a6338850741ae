#pragma once

#include <cstdint>

#include "platform/aax/AAX_CParameter.h"
#include "platform/aax/AAX_HostServices.h"
#include "platform/aax/AAX_Types.h"

// Where a parameter update comes from.
constexpr int32_t AAX_eUpdateSource_Unspecified = 0;
constexpr int32_t AAX_eUpdateSource_Host = 1;

// The effect-parameters object of one AAX instance: the base that an effect derives from and whose
// operations the host calls. The base keeps the parameters and the controller; its defaults accept
// parameter updates, have no chunk and no custom data. Every entry returns a result code and never throws
// towards the host. [not the audio thread]
class AAX_CEffectParameters {
public:
    AAX_CEffectParameters() = default;
    virtual ~AAX_CEffectParameters() = default;
    AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
    AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

    // The host's first call: keeps the controller (which outlives the object) and runs EffectInit.
    AAX_Result Initialize(AAX_IController* controller);
    // The host's last call before deletion: the parameters go.
    virtual AAX_Result Uninitialize();
    virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size);

    // The host's parameter writes: SetParameterNormalizedValue hands the value to
    // UpdateParameterNormalizedValue, whose default stores it; unknown ids answer
    // AAX_ERROR_INVALID_PARAMETER_ID.
    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value);
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, int32_t source);
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const;
    // The plug-in's own edit of a parameter, as its GUI makes it: TouchParameter before the first value,
    // SetParameterNormalizedValue for each, ReleaseParameter after the last. Each reaches the host's
    // automation delegate when it offers one; a value is posted only while its parameter is touched, so the
    // host's own writes never come back to it. Touches nest. Unknown ids answer
    // AAX_ERROR_INVALID_PARAMETER_ID. [GUI thread]
    AAX_Result TouchParameter(AAX_CParamID id);
    AAX_Result ReleaseParameter(AAX_CParamID id);
    AAX_Result GetNumberOfParameters(int32_t* count) const;
    // The identifier of parameter `index`; AAX_ERROR_INVALID_PARAMETER_ID outside the range.
    AAX_Result GetParameterIDFromIndex(int32_t index, const char** id) const;
    AAX_CParameterManager& Parameters() { return mParameterManager; }

    // Runs after parameter updates: the place to post packets for the render.
    virtual AAX_Result GenerateCoefficients();
    // Fills the private-data field `field` (`size` bytes at `data`) of a new algorithm context; the default
    // zeroes it.
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size);

    virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id);
    // The data size of chunk `id`; the host then allocates AAX_chunkRecordSize(size) bytes for GetChunk.
    virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size);
    virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk);
    virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk);
    virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual);

    // The plug-in's own data blocks by id, between its GUI and this object. `size` is the capacity of
    // `data` (Get) or its length (Set); `written` receives the bytes written.
    virtual AAX_Result GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written);
    virtual AAX_Result SetCustomData(AAX_CTypeID id, uint32_t size, const void* data);

protected:
    virtual AAX_Result EffectInit();
    AAX_IController* Controller() const { return controller; }

    AAX_CParameterManager mParameterManager;

private:
    AAX_IController* controller = nullptr;
};

// The create function an effect registers for its effect-parameters object
// (kAAX_ProcPtrID_Create_EffectParameters); the host owns and deletes what it returns.
using AAX_CreateEffectParametersProc = AAX_CEffectParameters* (*)();
