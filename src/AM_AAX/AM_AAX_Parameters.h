#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"
#include "platform/aax/AAX_CEffectParameters.h"

class AM_AAX_EditorLink;
class AM_AudioMan;
class Wendelgram_AudioMan;
struct ParamInfo;

// A parameter flag: a change of the parameter refreshes every AAX parameter from the engine.
constexpr uint32_t kParamFlagRefreshHost = 0x2000;

// Chunk and custom-data ids of the adapter.
constexpr AAX_CTypeID kAM_AAX_ChunkID = fourCharCode("zivo");
constexpr int32_t kAM_AAX_ChunkVersion = 1;
constexpr AAX_CTypeID kCustomDataPropertySize = 1000000; // in: the id asked about; out: its size
constexpr AAX_CTypeID kCustomDataParamInfoList = 1000001;
constexpr AAX_CTypeID kCustomDataModuleList = 1000002;
constexpr AAX_CTypeID kCustomDataValueString = 1000003;
constexpr AAX_CTypeID kCustomDataProcessDescription = 1000004;
constexpr AAX_CTypeID kCustomDataState = 1000005;
constexpr AAX_CTypeID kCustomDataEditorBridge = 1000006;
constexpr AAX_CTypeID kCustomDataEngine = 1000007;
constexpr AAX_CTypeID kCustomDataProcessId = 1000008;

// Value-string exchange (custom data 1000003): the request at the start, the answer after it.
struct AM_AAX_ValueStringRequest {
    int32_t index; // internal parameter index
    float value;
    char text[32]; // the answer
};
static_assert(sizeof(AM_AAX_ValueStringRequest) == 40);

// The effect-parameters object of one AAX instance. It owns the instance's engine (Wendelgram_AudioMan),
// publishes the master bypass ("MasterBypassID") and one AAX parameter per published engine parameter
// that is not read-only (id: the published index in lowercase hexadecimal), carries host parameter
// updates into the engine and engine changes back, saves and restores the engine state as the chunk
// 'zivo', reports latency, follows the host's offline mode, hands the engine to the render callback
// through the private-data field and answers the custom-data protocol of its GUI.
//
// Threads: every override runs on the host's non-realtime threads; the engine callback on the engine's
// idle thread (or its render thread while offline); renderCallback on the audio thread. The bypass
// crosses to the render through the host's data-in port, the change count through an atomic.
class AM_AAX_Parameters : public AAX_CEffectParameters {
public:
    static constexpr const char* kMasterBypassID = "MasterBypassID";

    // For plug-in definition `definition` (not null; lives as long as the process).
    explicit AM_AAX_Parameters(const PlugInDefinition* definition);
    ~AM_AAX_Parameters() override;

    AAX_Result Uninitialize() override;
    // "AXof" sets the engine's render mode to offline, "AXox" to real time, each only when it differs.
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, int32_t source) override;
    // Posts a changed master bypass to the algorithm context (field 0).
    AAX_Result GenerateCoefficients() override;
    // Field 4 only: resets the engine with the host's sample rate and writes the engine's address into
    // every pointer-sized word of the private data.
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) override;
    // Prepares the engine's state text now; GetChunk copies exactly what this reported.
    AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;
    // Equal when no parameter changed since the last SetChunk.
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) override;
    AAX_Result GetCustomData(AAX_CTypeID id, uint32_t size, void* data, uint32_t* written) override;
    AAX_Result SetCustomData(AAX_CTypeID id, uint32_t size, const void* data) override;

    // The render callbacks of the mono and the stereo component. [audio thread]
    static void renderCallbackMono(void* const instancesBegin[], const void* instancesEnd);
    static void renderCallbackStereo(void* const instancesBegin[], const void* instancesEnd);

    // Sets every AAX parameter from its engine parameter.
    void UpdateParametersInHost();
    // The AAX parameter that publishes engine parameter `published`; null for none.
    AAX_CParameter* parameterOfPublished(int32_t published) const;
    Wendelgram_AudioMan* getEngine() const { return engine.get(); }

protected:
    AAX_Result EffectInit() override;

private:
    static int32_t engineCallback(int32_t code, int32_t value, void* user);
    void addPublishedParameter(int32_t published, const ParamInfo& info);
    void setFromEngine(AAX_CParameter* parameter, int32_t published);
    void parameterChangedInEngine(int32_t internalIndex);
    void reportLatency();
    void releaseEngine();
    // Custom data: the size of block `id` (0: unknown or refused) and its contents.
    uint32_t customDataSize(AAX_CTypeID id, bool prepareState);
    bool isInternalIndex(AAX_CTypeID id) const;
    void writeCustomData(AAX_CTypeID id, uint8_t* data);
    void setInternalParameter(int32_t index, uint32_t size, const void* data);

    const PlugInDefinition* definition;
    std::unique_ptr<Wendelgram_AudioMan> engine;
    std::string bypassId;
    std::atomic<bool> bypassChanged{false};
    std::atomic<int32_t> changesSinceChunk{0};
    int64_t creationSecond = 0;
    std::string preparedState; // the state text the size query of custom data 1000005 reported
    bool statePrepared = false;
    std::atomic<AM_AAX_EditorLink*> editor{nullptr};
    // AAX parameter index - 1 -> published index, and published index -> AAX parameter index (-1: none).
    std::vector<int32_t> publishedOfParameter;
    std::vector<int32_t> parameterOfPublishedIndex;
};
