/*
 * Gives an effect's parameters object its default behaviour towards the host. Parameter calls look
 * the ID up in the parameter manager; edits may also be posted to the automation delegate, which
 * is reached through the controller stored by Initialize. Without a controller or delegate, edits
 * still take effect locally. The remaining calls, for chunks, custom data, field data and
 * notifications, are plain defaults that hold no state.
 */
#include "platform/aax/AAX_CEffectParameters.h"

#include <cstring>

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* hostController) {
    // A null controller is refused before anything changes. Otherwise it is stored first, so that
    // EffectInit can already use it, and the result of EffectInit becomes the result of the whole
    // call.
    if (hostController == nullptr) return AAX_ERROR_NULL_OBJECT;
    controller = hostController;
    return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize() {
    mParameterManager.RemoveAllParameters();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t) {
    return AAX_SUCCESS;
}

// The request is posted only while the parameter is touched, so an edit meant for automation has
// to run in the order TouchParameter, SetParameterNormalizedValue, ReleaseParameter. The value is
// applied here in either case, without waiting for the delegate, and an unknown ID posts nothing
// and returns the error from the update.
AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double value) {
    const AAX_CParameter* parameter = mParameterManager.GetParameterByID(id);
    AAX_IAutomationDelegate* automation =
        controller != nullptr ? controller->GetAutomationDelegate() : nullptr;
    if (parameter != nullptr && parameter->IsTouched() && automation != nullptr)
        automation->PostSetValueRequest(id, value);
    return UpdateParameterNormalizedValue(id, value, AAX_eUpdateSource_Host);
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID id) {
    AAX_CParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
    // The touch is recorded before the delegate is asked and stays recorded if the request fails;
    // the caller then gets the delegate's error.
    parameter->Touch();
    AAX_IAutomationDelegate* automation =
        controller != nullptr ? controller->GetAutomationDelegate() : nullptr;
    return automation != nullptr ? automation->PostTouchRequest(id) : AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID id) {
    AAX_CParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
    // Mirrors TouchParameter: the local state changes first, and a missing delegate still counts
    // as success.
    parameter->Release();
    AAX_IAutomationDelegate* automation =
        controller != nullptr ? controller->GetAutomationDelegate() : nullptr;
    return automation != nullptr ? automation->PostReleaseRequest(id) : AAX_SUCCESS;
}

// Changes the stored value without posting to automation, so a value arriving this way is not sent
// back as a new edit. The update source is ignored.
AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, int32_t) {
    AAX_CParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->UpdateNormalizedValue(value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) const {
    const AAX_CParameter* parameter = mParameterManager.GetParameterByID(id);
    // The ID is checked before the output pointer, so a call with both wrong reports the invalid
    // ID.
    if (parameter == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (value == nullptr) return AAX_ERROR_NULL_OBJECT;
    *value = parameter->GetNormalizedValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
    if (count == nullptr) return AAX_ERROR_NULL_OBJECT;
    *count = mParameterManager.NumParameters();
    return AAX_SUCCESS;
}

// The caller receives a pointer to the identifier's characters, not a copy, so it is valid only as
// long as that string is.
AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, const char** id) const {
    const AAX_CParameter* parameter = mParameterManager.GetParameter(index);
    if (parameter == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (id == nullptr) return AAX_ERROR_NULL_OBJECT;
    *id = parameter->Identifier().c_str();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients() {
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) {
    // Clears the field to zero bytes; a null pointer is skipped and still reported as success.
    if (data != nullptr) std::memset(data, 0, size);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
    if (count == nullptr) return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

// This and the next three calls refuse whatever index or ID they get and leave the caller's output
// untouched.
AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID*) {
    return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t*) {
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) {
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*) {
    return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk*, bool* isEqual) {
    // Nothing is compared: the chunk is reported as different whatever it contains.
    if (isEqual != nullptr) *isEqual = false;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetCustomData(AAX_CTypeID, uint32_t, void*, uint32_t* written) {
    // A count of zero tells the caller that its buffer was not filled, although the call succeeds.
    if (written != nullptr) *written = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetCustomData(AAX_CTypeID, uint32_t, const void*) {
    return AAX_SUCCESS;
}

// Does nothing and succeeds, so Initialize also succeeds for an effect without setup of its own.
AAX_Result AAX_CEffectParameters::EffectInit() {
    return AAX_SUCCESS;
}
