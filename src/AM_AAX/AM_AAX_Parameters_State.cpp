// The AAX instance's state: the chunk 'zivo' that carries the engine's state text, and the custom-data
// protocol through which the plug-in's GUI reaches the engine. Every length that comes from the host or
// the GUI is checked before a byte is read or written.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "AM_AAX/AM_AAX_EditorLink.h"
#include "AM_AAX/AM_AAX_Parameters.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/posix/ProcessId.h"
#include "product/Wendelgram_AudioMan.h"

namespace {

constexpr int32_t kStateFlagHost = 1;
// setStateInfo: a project's state restores the whole instance, instance settings and locks included; a
// preset set into a running instance leaves those alone.
constexpr int32_t kStateModeProject = 1;
constexpr int32_t kStateModePreset = 0;

int64_t secondOfNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

AAX_Result AM_AAX_Parameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) {
    if (index != 0) return AAX_ERROR_INVALID_CHUNK_INDEX;
    if (id == nullptr) return AAX_ERROR_NULL_OBJECT;
    *id = kAM_AAX_ChunkID;
    return AAX_SUCCESS;
}

AAX_Result AM_AAX_Parameters::GetChunkSize(AAX_CTypeID id, uint32_t* size) {
    if (id != kAM_AAX_ChunkID) return AAX_SUCCESS;
    if (size == nullptr || engine == nullptr) return AAX_ERROR_NULL_OBJECT;
    *size = static_cast<uint32_t>(std::max(engine->prepareStateInfo(nullptr), 0));
    return AAX_SUCCESS;
}

// The host sized the chunk from GetChunkSize, so exactly the text prepared there is copied; without a
// size request first nothing is written.
AAX_Result AM_AAX_Parameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) {
    if (id != kAM_AAX_ChunkID) return AAX_SUCCESS;
    if (chunk == nullptr || engine == nullptr) return AAX_ERROR_NULL_OBJECT;
    int32_t size = 0;
    const char* text = engine->fetchStateInfo(&size);
    if (text == nullptr || size < 0) {
        AM_STD::debugPrint("ERROR: GetChunk without a preceding GetChunkSize: nothing written");
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    }
    AM_STD::debugPrint("GetChunk");
    chunk->fSize = size;
    chunk->fVersion = kAM_AAX_ChunkVersion;
    chunk->fManufacturerID = definition->manufacturerCode;
    chunk->fProductID = definition->pluginID;
    chunk->fPlugInID = engine->getPluginID();
    chunk->fChunkID = kAM_AAX_ChunkID;
    std::memcpy(chunk->fData, text, static_cast<std::size_t>(size));
    AM_STD::debugPrint("/ GetChunk");
    return AAX_SUCCESS;
}

AAX_Result AM_AAX_Parameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
    if (id != kAM_AAX_ChunkID) return AAX_SUCCESS;
    if (chunk == nullptr || engine == nullptr) return AAX_ERROR_NULL_OBJECT;
    if (chunk->fSize < 0) {
        AM_STD::debugPrintf("ERROR: SetChunk with a negative size %d: refused", chunk->fSize);
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    }
    // A host restores a session's chunks right after it creates the instances: a chunk that arrives in
    // the instance's first second comes from the project.
    const bool inSong = secondOfNow() == creationSecond;
    if (inSong) {
        engine->getProcessDescription()->projectLoad = 1;
        AM_STD::debugPrint("IN SONG!");
    }
    engine->setStateInfo(chunk->fData, chunk->fSize, inSong ? kStateModeProject : kStateModePreset);
    UpdateParametersInHost();
    changesSinceChunk.store(0);
    return AAX_SUCCESS;
}

AAX_Result AM_AAX_Parameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) {
    if (chunk == nullptr || isEqual == nullptr) return AAX_ERROR_NULL_OBJECT;
    if (chunk->fChunkID != kAM_AAX_ChunkID) {
        *isEqual = false;
        return AAX_SUCCESS;
    }
    *isEqual = changesSinceChunk.load() == 0;
    return AAX_SUCCESS;
}

bool AM_AAX_Parameters::isInternalIndex(AAX_CTypeID id) const {
    return id < static_cast<AAX_CTypeID>(engine->getNumInternalParameters());
}

// 0 for an id that names nothing; the size query logs as the protocol's callers expect.
uint32_t AM_AAX_Parameters::customDataSize(AAX_CTypeID id, bool prepareState) {
    switch (id) {
    case kCustomDataPropertySize:
        return sizeof(uint32_t);
    case kCustomDataParamInfoList:
        return static_cast<uint32_t>(engine->getNumInternalParameters()) * sizeof(ParamInfo);
    case kCustomDataModuleList:
        return static_cast<uint32_t>(engine->getNumModules()) * sizeof(ModuleInfo);
    case kCustomDataValueString:
        return sizeof(AM_AAX_ValueStringRequest);
    case kCustomDataProcessDescription:
        return sizeof(ProcessDescription);
    case kCustomDataState:
        if (prepareState) {
            preparedState = engine->copyStateInfo(kStateFlagHost, nullptr);
            statePrepared = true;
        }
        return statePrepared ? static_cast<uint32_t>(preparedState.size()) : 0;
    case kCustomDataEngine:
        return sizeof(AM_AudioMan*);
    case kCustomDataProcessId:
        return 2 * sizeof(int32_t);
    default:
        break;
    }
    if (!isInternalIndex(id)) return 0;
    const ParamInfo* info = engine->getParameterInfo(static_cast<int32_t>(id), false);
    if (info != nullptr && info->kind() == ParamKind::Complex)
        return info->maxValue > 0.0f ? static_cast<uint32_t>(info->maxValue) : 0;
    return sizeof(float);
}

AAX_Result AM_AAX_Parameters::GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (engine == nullptr || data == nullptr || written == nullptr) return AAX_ERROR_NULL_OBJECT;
    if (id == kCustomDataPropertySize) {
        AM_STD::debugPrint("k_PropertySize");
        if (size < sizeof(uint32_t)) return AAX_ERROR_INVALID_ARGUMENT;
        AM_STD::debugPrint("AM_AAX_Parameters::getPropertySize");
        AAX_CTypeID asked = 0;
        std::memcpy(&asked, data, sizeof asked);
        const uint32_t answer = customDataSize(asked, true);
        std::memcpy(data, &answer, sizeof answer);
        *written = sizeof answer;
        return AAX_SUCCESS;
    }
    if (id == kCustomDataState && !statePrepared) {
        AM_STD::debugPrint("can not get k_State prior to size query");
        return AAX_SUCCESS;
    }
    const uint32_t needed = customDataSize(id, false);
    if (needed == 0 || size < needed) {
        AM_STD::debugPrintf("ERROR: custom data %d: %d bytes offered, %d needed: refused",
                            static_cast<int32_t>(id), static_cast<int32_t>(size),
                            static_cast<int32_t>(needed));
        return AAX_ERROR_INVALID_ARGUMENT;
    }
    writeCustomData(id, static_cast<uint8_t*>(data));
    *written = needed;
    return AAX_SUCCESS;
}

// `data` holds at least customDataSize(id) bytes.
void AM_AAX_Parameters::writeCustomData(AAX_CTypeID id, uint8_t* data) {
    switch (id) {
    case kCustomDataParamInfoList: {
        const int32_t count = engine->getNumInternalParameters();
        AM_STD::debugPrintf("GetCustomData k_ParamInfoList numParameterInfos %d", count);
        for (int32_t i = 0; i < count; ++i) {
            const ParamInfo* info = engine->getParameterInfo(i, false);
            if (info == nullptr) continue;
            const ParamInfo record = *info; // the copy reads the shared flags word atomically
            std::memcpy(data + i * sizeof(ParamInfo), &record, sizeof(ParamInfo));
        }
        return;
    }
    case kCustomDataModuleList: {
        const int32_t count = engine->getNumModules();
        AM_STD::debugPrintf("GetCustomData k_ModuleList numInfos %d", count);
        for (int32_t i = 0; i < count; ++i) {
            const ModuleInfo* info = engine->getModuleInfo(i);
            if (info != nullptr) std::memcpy(data + i * sizeof(ModuleInfo), info, sizeof(ModuleInfo));
        }
        return;
    }
    case kCustomDataValueString: {
        AM_AAX_ValueStringRequest request;
        std::memcpy(&request, data, sizeof request);
        const ParamInfo* info = engine->getParameterInfo(request.index, false);
        if (info == nullptr || info->kind() != ParamKind::Integer) return;
        const AM_Name32* list = nullptr;
        const int32_t count = engine->getParameterValueStrings(request.index, &list, false);
        const float entry = request.value - info->minValue;
        if (list != nullptr && count > 0) {
            if (!(entry >= 0.0f && entry < static_cast<float>(count))) return;
            AM_STD::sprintf(request.text, "%s", list[static_cast<int32_t>(entry)].text);
        } else if (std::isfinite(request.value) && std::fabs(request.value) < 2.0e9f) {
            AM_STD::sprintf(request.text, "%d", static_cast<int32_t>(request.value));
        } else {
            return;
        }
        std::memcpy(data + offsetof(AM_AAX_ValueStringRequest, text), request.text, sizeof request.text);
        return;
    }
    case kCustomDataProcessDescription:
        std::memcpy(data, engine->getProcessDescription(), sizeof(ProcessDescription));
        return;
    case kCustomDataState:
        std::memcpy(data, preparedState.data(), preparedState.size());
        return;
    case kCustomDataEngine: {
        AM_AudioMan* address = engine.get();
        std::memcpy(data, &address, sizeof address);
        return;
    }
    case kCustomDataProcessId: {
        const int32_t words[2] = {platform::currentProcessId(), 0};
        std::memcpy(data, words, sizeof words);
        return;
    }
    default:
        break;
    }
    const int32_t index = static_cast<int32_t>(id);
    const ParamInfo* info = engine->getParameterInfo(index, false);
    if (info != nullptr && info->kind() == ParamKind::Complex) {
        const void* bytes = engine->getParameterValueComplex(index);
        const uint32_t length = customDataSize(id, false);
        if (bytes != nullptr)
            std::memcpy(data, bytes, length);
        else
            std::memset(data, 0, length);
        return;
    }
    const float value = engine->getParameterValue(index, false);
    std::memcpy(data, &value, sizeof value);
}

AAX_Result AM_AAX_Parameters::SetCustomData(AAX_CTypeID id, uint32_t size, const void* data) {
    if (engine == nullptr) return AAX_ERROR_NULL_OBJECT;
    if (id == kCustomDataEditorBridge) {
        if (size != sizeof(AM_AAX_EditorLink*) || data == nullptr) return AAX_ERROR_INVALID_ARGUMENT;
        AM_AAX_EditorLink* link = nullptr;
        std::memcpy(&link, data, sizeof link);
        editor.store(link);
        return AAX_SUCCESS;
    }
    if (data == nullptr) return AAX_ERROR_NULL_OBJECT;
    if (id == kCustomDataState) {
        if (size > static_cast<uint32_t>(INT32_MAX)) return AAX_ERROR_INVALID_ARGUMENT;
        engine->setStateInfo(static_cast<const char*>(data), static_cast<int32_t>(size), kStateModePreset);
        UpdateParametersInHost();
        return AAX_SUCCESS;
    }
    if (!isInternalIndex(id)) {
        AM_STD::debugPrintf("ERROR: custom data %d names no parameter: refused", static_cast<int32_t>(id));
        return AAX_ERROR_INVALID_ARGUMENT;
    }
    const ParamInfo* info = engine->getParameterInfo(static_cast<int32_t>(id), false);
    if (info == nullptr) return AAX_ERROR_INVALID_ARGUMENT;
    if (info->kind() == ParamKind::Complex) {
        // A length of 0 would ask the engine for the parameter's whole size, which was not sent.
        if (size == 0 || size > customDataSize(id, false)) return AAX_ERROR_INVALID_ARGUMENT;
        engine->setParameterValueComplex(static_cast<int32_t>(id), data, size);
        return AAX_SUCCESS;
    }
    if (size != sizeof(float)) return AAX_ERROR_INVALID_ARGUMENT;
    float value = 0.0f;
    std::memcpy(&value, data, sizeof value);
    engine->setParameterValue(static_cast<int32_t>(id), value, false);
    if ((info->flags & kParamFlagRefreshHost) != 0) UpdateParametersInHost();
    return AAX_SUCCESS;
}
