#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AM_AAX/AM_AAX_EditorLink.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/aax/AAX_CEffectGUI.h"

class AAX_CEffectParameters;

// The AAX editor's bridge, made anew each time the editor is shown. The GUI may live apart from the
// effect, so the bridge learns the parameter and module descriptions through the effect's custom data
// (sizes asked first and checked against whole records, indices checked on every use) and sets values
// through the AAX parameter calls (automatable parameters, normalised; 0 when minimum equals maximum) or
// custom data (the others). The engine pointer is taken only when the effect reports this process; without
// it the editor still works. It registers itself with the effect (custom data 1000006) for the engine's
// changes and unregisters before it goes. A press with the modifier word 14 (Ctrl, Alt and Super) on an
// automatable control goes to the host's own handling. [GUI thread], except extern_setParameter.
class AM_AAX_ViewInterface : public AM_View_Interface, public AM_AAX_EditorLink {
public:
    // The modifier word that hands a click to the host.
    static constexpr uint32_t kHostClickModifiers = 14;

    AM_AAX_ViewInterface(AAX_CEffectParameters* effect, AAX_IViewContainer* container);
    ~AM_AAX_ViewInterface() override;

    // Fetches the tables and registers with the effect; false (logged, tables empty) on a failed or
    // inconsistent answer.
    bool connectEffect();

    // ---- Parameter questions, from the tables connectEffect fetched. [any thread] once connected
    AM_AudioMan* getAudioMan() const override { return engine; }
    ParamInfo* getParameterInfo(int32_t index, bool published) override;
    int32_t getNumParameters(bool published) override;
    int32_t getNumInternalParameters() override { return static_cast<int32_t>(parameters.size()); }
    int32_t getNumModules() override { return static_cast<int32_t>(modules.size()); }
    ModuleInfo* getModuleInfo(int32_t index) override;
    float getParameterValue(int32_t index, bool published) override;

    // ---- The editor's calls [GUI thread]
    bool hostMouseDown(int32_t index, uint32_t modifiers) override;
    // The host format's own preset file: a settings file (".tfx") whose header names this plug-in and
    // whose data is the whole plug-in's state, as the effect's chunk holds it. Empty without the engine.
    std::string getNativePresetExtension() const override { return ".tfx"; }
    std::vector<uint8_t> getNativePresetData() override;

    // ---- AM_AAX_EditorLink [any thread]
    using AM_View_Interface::extern_setParameter;
    void extern_setParameter(int32_t index, float value) override;
    void presentPresetChanged() override { refreshAllControlsLater = true; }
    // The host's parameter `id` changed (the host's automation reaching the controls).
    void parameterUpdated(AAX_CParamID id);
    bool takeRefreshRequest() { return refreshAllControlsLater.exchange(false); }

protected:
    // ---- Host calls [GUI thread]
    void tellHost(int32_t index, const float* value) override;
    // An automatable parameter's edit: the effect's TouchParameter and ReleaseParameter.
    void beginHostEdit(int32_t index) override;
    void endHostEdit(int32_t index) override;

private:
    bool fetchBlock(AAX_CTypeID id, std::vector<uint8_t>& out);
    const char* identifierOf(const ParamInfo& info) const;

    AAX_CEffectParameters* effect;
    AAX_IViewContainer* container;
    AM_AudioMan* engine = nullptr;
    std::vector<ParamInfo> parameters;
    std::vector<ModuleInfo> modules;
    std::vector<int32_t> published; // published index -> internal index
    bool registered = false;
    std::atomic<bool> refreshAllControlsLater{false};
};
