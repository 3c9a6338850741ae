// The AAX instance's life cycle and parameters: creation and engagement of the engine, the published
// parameters, host updates into the engine and engine changes back to the host, offline mode, latency and
// the private-data field that hands the engine to the render.
#include "AM_AAX/AM_AAX_Parameters.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "AM_AAX/AM_AAX_Context.h"
#include "AM_AAX/AM_AAX_EditorLink.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "product/Wendelgram_AudioMan.h"

namespace {

// Resolution of a continuous parameter: a range of 0 to 1 gets 100 steps, -12 to 12 gets 2400.
constexpr int32_t kStepsPerContinuousUnit = 100;

int64_t currentSecond() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isContinuous(const ParamInfo& info) {
    return info.kind() == ParamKind::Continuous || info.kind() == ParamKind::XYCoordinate;
}

// (unsigned)(range * factor) without the undefined conversion of a negative or huge range.
uint32_t stepsOf(float range, int32_t factor) {
    // Computed in double, which holds the 32-bit limits exactly for the comparisons below.
    const double steps = static_cast<double>(range) * factor;
    // Written as a negation so that NaN, for which every comparison is false, also ends up as 0
    // steps.
    if (!(steps > 0.0)) return 0;
    return steps >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(steps);
}

} // namespace

// Only stores the definition, which must not be null because the log line reads it. The engine
// does not exist until EffectInit, which is why the host-facing methods test it for null.
AM_AAX_Parameters::AM_AAX_Parameters(const PlugInDefinition* plugInDefinition)
    : definition(plugInDefinition) {
    AM_STD::debugPrintf("inPlugDef name %s sub %s", definition->productName, definition->productName);
}

AM_AAX_Parameters::~AM_AAX_Parameters() {
    // Done in the body, while the members are still alive, because the engine's callback holds a
    // pointer to this object. After Uninitialize it finds no engine and does nothing more.
    releaseEngine();
}

AAX_Result AM_AAX_Parameters::EffectInit() {
    AM_STD::debugPrint("EffectInit");
    // The bypass is added before any engine parameter and so takes AAX index 0. Everything that
    // maps indices relies on this: engine parameters start at 1, and publishedOfParameter is read
    // at index - 1.
    bypassId = kMasterBypassID;
    AAX_CParameter::Settings bypass;
    bypass.id = bypassId;
    bypass.name = "Master Bypass";
    bypass.type = AAX_CParameter::Type::Bool;
    bypass.steps = 2;
    bypass.discrete = true;
    bypass.offText = "bypass";
    bypass.onText = "on";
    mParameterManager.AddParameter(std::make_unique<AAX_CParameter>(bypass));

    engine = std::make_unique<Wendelgram_AudioMan>(definition->pluginID);
    engine->setPluginAPI("AAX");
    // Name and callback before engage, which starts the idle timer that reports through both.
    engine->setHostName("Pro Tools");
    engine->setHostCallback(&AM_AAX_Parameters::engineCallback, this);
    engine->engage();

    const int32_t published = engine->getNumParameters(true);
    // Starts with -1 everywhere, so a published index that gets no AAX parameter stays marked as
    // having none. The clamp keeps a negative count from turning into a huge size.
    parameterOfPublishedIndex.assign(static_cast<std::size_t>(std::max(published, 0)), -1);
    for (int32_t i = 0; i < published; ++i)
        if (const ParamInfo* info = engine->getParameterInfo(i, true); info != nullptr)
            addPublishedParameter(i, *info);

    // The engine keeps a latency delay line per channel for the bypass path; the render feeds them.
    AM_STD::debugPrint("adding sampleDelays");
    AM_STD::debugPrint("/ adding sampleDelays");
    reportLatency();
    creationSecond = currentSecond();
    AM_STD::debugPrint("done EffectInit");
    return AAX_SUCCESS;
}

// Read-only parameters get no AAX parameter; the tables keep the others' numbering straight.
void AM_AAX_Parameters::addPublishedParameter(int32_t published, const ParamInfo& info) {
    if (info.kind() == ParamKind::Display) return;
    char id[16];
    AM_STD::sprintf(id, "%x", published);
    AAX_CParameter::Settings settings;
    settings.id = id;
    settings.name = info.longName;
    settings.minimum = info.minValue;
    settings.maximum = info.maxValue;
    // The default is the value the engine holds at this moment, not a field of the record.
    settings.defaultValue = engine->getParameterValue(published, true);
    // The host's taper is the record's own conversion, so that the host shows the value the engine keeps.
    settings.normalizedToReal = [info](double normalized) {
        return static_cast<double>(info.toPlain(normalized));
    };
    // Both conversions capture the record by value, because the parameter keeps them after the
    // reference passed to this call is gone.
    settings.realToNormalized = [info](double plain) { return info.toNormalized(plain); };
    if (info.isStepped()) {
        settings.type = AAX_CParameter::Type::Int32;
        settings.steps = stepsOf(info.maxValue - info.minValue, 1);
        settings.discrete = true;
    } else {
        settings.type = AAX_CParameter::Type::Float;
        settings.steps = stepsOf(info.maxValue - info.minValue, kStepsPerContinuousUnit);
    }
    // Read before the parameter is added, so the count is the index it is about to get. With
    // published parameters 0, 1 and 2, of which 1 is read-only, parameterOfPublishedIndex becomes
    // {1, -1, 2} and publishedOfParameter {0, 2}. Both tables have to change together.
    parameterOfPublishedIndex[static_cast<std::size_t>(published)] = mParameterManager.NumParameters();
    publishedOfParameter.push_back(published);
    mParameterManager.AddParameter(std::make_unique<AAX_CParameter>(settings));
}

AAX_CParameter* AM_AAX_Parameters::parameterOfPublished(int32_t published) const {
    // Once Uninitialize has cleared the table, every index is out of range and the answer is null.
    if (published < 0 || published >= static_cast<int32_t>(parameterOfPublishedIndex.size())) return nullptr;
    return mParameterManager.GetParameter(parameterOfPublishedIndex[static_cast<std::size_t>(published)]);
}

AAX_Result AM_AAX_Parameters::Uninitialize() {
    AM_STD::debugPrint("AM_AAX_Parameters::Uninitialize  1 ");
    // The engine goes first, since its callback reaches the AAX parameters and both index tables,
    // which are torn down after it.
    releaseEngine();
    AM_STD::debugPrint("AM_AAX_Parameters::Uninitialize  2 ");
    const AAX_Result result = AAX_CEffectParameters::Uninitialize();
    publishedOfParameter.clear();
    parameterOfPublishedIndex.clear();
    AM_STD::debugPrint("AM_AAX_Parameters::Uninitialize  3 ");
    return result;
}

void AM_AAX_Parameters::releaseEngine() {
    // The link is dropped before the engine shuts down, so later callbacks find no editor to
    // notify. The null test makes a second call harmless, as both Uninitialize and the destructor
    // come through here.
    editor.store(nullptr);
    if (engine == nullptr) return;
    engine->shutdown();
    engine.reset();
}

AAX_Result AM_AAX_Parameters::NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) {
    const AAX_Result result = AAX_CEffectParameters::NotificationReceived(type, data, size);
    if (engine == nullptr) return result;
    // -1 stands for a notification that is neither of the two offline events; for those the base
    // class's result is returned unchanged.
    int32_t mode = -1;
    if (type == AAX_eNotificationEvent_EnteringOfflineMode) mode = kRenderModeOffline;
    if (type == AAX_eNotificationEvent_ExitingOfflineMode) mode = 0;
    if (mode < 0) return result;
    if (engine->getRenderMode() != mode) engine->setRenderMode(mode);
    return AAX_SUCCESS;
}

AAX_Result AM_AAX_Parameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, int32_t) {
    const int32_t index = mParameterManager.GetParameterIndex(id);
    AAX_CParameter* parameter = mParameterManager.GetParameter(index);
    if (parameter == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->UpdateNormalizedValue(value);
    // The bypass stops here: it does not go to the engine and does not count as a change in
    // changesSinceChunk. GenerateCoefficients picks up the flag and posts the value.
    if (parameter->Identifier() == bypassId) {
        bypassChanged.store(true);
        return AAX_SUCCESS;
    }
    if (engine == nullptr || index < 1) return AAX_ERROR_NULL_OBJECT;
    // Undoes the shift caused by the bypass at index 0: AAX index 3 is entry 2 of the table.
    const int32_t published = publishedOfParameter[static_cast<std::size_t>(index - 1)];
    // Passes on what the parameter holds after its update, not the raw argument, so that host and
    // engine work from the same value.
    engine->setParameterNormalized(published, static_cast<float>(parameter->GetNormalizedValue()), true);
    ++changesSinceChunk;
    const ParamInfo* info = engine->getParameterInfo(published, true);
    // Comes after the engine has taken the value, so the refresh reads the state that results from
    // this change.
    if (info != nullptr && (info->flags & kParamFlagRefreshHost) != 0) UpdateParametersInHost();
    return AAX_SUCCESS;
}

AAX_Result AM_AAX_Parameters::GenerateCoefficients() {
    // The flag starts out false, so nothing is posted until the host has updated the bypass once.
    if (!bypassChanged.load()) return AAX_SUCCESS;
    const AAX_CParameter* bypass = mParameterManager.GetParameterByID(bypassId.c_str());
    const int32_t value = bypass != nullptr && bypass->GetValueAsBool() ? 1 : 0;
    if (Controller() == nullptr ||
        Controller()->PostPacket(AM_AAX_Field::kBypass, &value, kAM_AAX_BypassPacketSize) != AAX_SUCCESS)
        return AAX_ERROR_NULL_OBJECT;
    // Cleared only after a successful post; on a failure the flag stays set and the next call
    // tries again.
    bypassChanged.store(false);
    return AAX_SUCCESS;
}

void AM_AAX_Parameters::UpdateParametersInHost() {
    AM_STD::debugPrint("AM_AAX_Parameters::UpdateParametersInHost()");
    // Starts at 1 because the bypass at index 0 has no engine parameter behind it.
    for (int32_t i = 1; engine != nullptr && i < mParameterManager.NumParameters(); ++i)
        setFromEngine(mParameterManager.GetParameter(i),
                      publishedOfParameter[static_cast<std::size_t>(i - 1)]);
    AM_STD::debugPrint("/ AM_AAX_Parameters::UpdateParametersInHost()");
}

// Needs a live engine, which the callers check. A null parameter is accepted, since
// parameterOfPublished has none for read-only entries. Kinds that are neither stepped nor
// continuous are left as they are.
void AM_AAX_Parameters::setFromEngine(AAX_CParameter* parameter, int32_t published) {
    const ParamInfo* info = engine->getParameterInfo(published, true);
    if (parameter == nullptr || info == nullptr) return;
    const float value = engine->getParameterValue(published, true);
    // Snapped before the conversion, because the cast alone only cuts off the fraction: 2.9 would
    // become 2.
    if (info->isStepped())
        parameter->SetValueWithInt32(static_cast<int32_t>(info->snapToStep(value)));
    else if (isContinuous(*info))
        parameter->SetValueWithFloat(value);
}

int32_t AM_AAX_Parameters::engineCallback(int32_t code, int32_t value, void* user) {
    // The pointer that EffectInit registered together with this function; a static function has no
    // object of its own.
    auto* self = static_cast<AM_AAX_Parameters*>(user);
    if (self == nullptr || self->engine == nullptr) return 0;
    switch (code) {
    case kHostCallbackParameterChanged:
        self->parameterChangedInEngine(value);
        break;
    case kHostCallbackAllValuesChanged:
        self->UpdateParametersInHost();
        // Loaded once into a local, so that the pointer tested is the pointer used even if another
        // thread clears the link in between.
        if (AM_AAX_EditorLink* link = self->editor.load(); link != nullptr) link->presentPresetChanged();
        break;
    case kHostCallbackLatencyChanged:
        self->reportLatency();
        break;
    default:
        break;
    }
    return 0;
}

// Complex data has no AAX parameter and reaches the editor through its own refresh.
void AM_AAX_Parameters::parameterChangedInEngine(int32_t internalIndex) {
    // With false the index counts all internal parameters, with true only the published ones; the
    // two numberings must not be mixed.
    const ParamInfo* info = engine->getParameterInfo(internalIndex, false);
    if (info == nullptr || info->kind() == ParamKind::Complex) return;
    // A published parameter goes to its AAX parameter and from there to the host. An unpublished
    // one has a negative publishedIndex and can only be shown by the editor, if one is registered.
    if (info->publishedIndex >= 0) {
        setFromEngine(parameterOfPublished(info->publishedIndex), info->publishedIndex);
        return;
    }
    if (AM_AAX_EditorLink* link = editor.load(); link != nullptr)
        link->extern_setParameter(internalIndex, engine->getParameterValue(internalIndex, false));
}

void AM_AAX_Parameters::reportLatency() {
    // The field is a plain int32_t in a structure the engine shares, so atomic_ref makes this one
    // read atomic without changing the structure's type.
    const int32_t latency = std::atomic_ref<int32_t>(engine->getProcessDescription()->latency).load();
    AM_STD::debugPrintf("%s AAX telling %s about %d samples latency", definition->productName,
                        engine->getHostName(), latency);
    if (Controller() != nullptr) Controller()->SetSignalLatency(latency);
}

AAX_Result AM_AAX_Parameters::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) {
    AM_STD::debugPrint("ResetFieldData");
    if (field != AM_AAX_Field::kEngine) return AAX_ERROR_INVALID_FIELD_INDEX;
    if (engine == nullptr || data == nullptr) return AAX_ERROR_NULL_OBJECT;
    if (size < kAM_AAX_EnginePointerSize) return AAX_ERROR_INVALID_ARGUMENT;
    // The rate first, so that the reset computes the engine's state for the rate it will render at.
    AAX_CSampleRate rate = 0.0f;
    // If the host gives no rate, the engine is reset with the one it already has.
    if (Controller() != nullptr && Controller()->GetSampleRate(&rate) == AAX_SUCCESS)
        storeSampleRateDouble(*engine->getRenderContext(), rate);
    engine->reset();
    // Whole pointers only: 20 bytes with 8-byte pointers make 2 words, and the last 4 bytes stay
    // untouched.
    const uint32_t words = size / kAM_AAX_EnginePointerSize;
    AM_STD::debugPrintf("AM_AAX_Parameters::ResetFieldData AudioMen: %d", static_cast<int32_t>(words));
    // Converted to the base class pointer before its bytes are copied, because the context field
    // is read as AM_AudioMan*. It is a bare address and holds only until releaseEngine destroys
    // the engine.
    AM_AudioMan* address = engine.get();
    for (uint32_t i = 0; i < words; ++i)
        std::memcpy(static_cast<char*>(data) + i * kAM_AAX_EnginePointerSize, &address, sizeof address);
    return AAX_SUCCESS;
}
