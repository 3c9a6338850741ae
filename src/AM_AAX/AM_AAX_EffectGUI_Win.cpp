/*
 * Runs the AAX editor window of one effect instance. CreateViewContainer builds the bridge from
 * the effect parameters and the host's container, connects it and opens the editor with it;
 * TimerWakeup and ParameterUpdated then feed the two, and DeleteViewContainer takes them down in
 * reverse order. A non-null bridge marks the editor as set up.
 */
#include "AM_AAX/AM_AAX_EffectGUI_Win.h"

#include <exception>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/HostGuard.h"

AM_AAX_EffectGUI_Win::~AM_AAX_EffectGUI_Win() {
    DeleteViewContainer();
    AM_STD::debugPrint("~AM_AAX_EffectGUI_Win");
}

AAX_Result AM_AAX_EffectGUI_Win::GetViewSize(AAX_Point* size) const {
    if (size == nullptr) return AAX_ERROR_NULL_OBJECT;
    if (!editor.isOpen()) {
        *size = AAX_Point{kSizeBeforeEditor, kSizeBeforeEditor};
        return AAX_SUCCESS;
    }
    int32_t width = 0, height = 0;
    // The point takes the height first: an editor 800 wide and 600 high gives {600, 800}.
    editor.getSize(width, height);
    *size = AAX_Point{static_cast<float>(height), static_cast<float>(width)};
    return AAX_SUCCESS;
}

AAX_Result AM_AAX_EffectGUI_Win::ParameterUpdated(AAX_CParamID id) {
    return hostGuarded("AM_AAX_EffectGUI_Win::ParameterUpdated", AAX_Result{AAX_ERROR_NULL_OBJECT}, [&] {
        if (bridge) bridge->parameterUpdated(id);
        return AAX_SUCCESS;
    });
}

AAX_Result AM_AAX_EffectGUI_Win::TimerWakeup() {
    return hostGuarded("AM_AAX_EffectGUI_Win::TimerWakeup", AAX_Result{AAX_ERROR_NULL_OBJECT}, [&] {
        if (bridge && bridge->takeRefreshRequest()) bridge->refreshAllControls();
        editor.idle();
        return AAX_SUCCESS;
    });
}

AAX_Result AM_AAX_EffectGUI_Win::CreateViewContainer() {
    return hostGuarded(
        "AM_AAX_EffectGUI_Win::CreateViewContainer", AAX_Result{AAX_ERROR_NULL_OBJECT}, [&]() -> AAX_Result {
            // A repeated call must close the open editor first; assigning a new bridge below would
            // otherwise destroy the one it still uses.
            DeleteViewContainer();
            AAX_IViewContainer* container = GetViewContainer();
            if (container == nullptr || container->GetPtr() == nullptr || GetEffectParameters() == nullptr)
                return AAX_ERROR_NULL_OBJECT;
            bridge = std::make_unique<AM_AAX_ViewInterface>(GetEffectParameters(), container);
            bridge->connectEffect();
            if (!editor.open(reinterpret_cast<uintptr_t>(container->GetPtr()), bridge.get())) {
                // Back to the state before the call, so that DeleteViewContainer finds nothing to
                // close.
                bridge.reset();
                return AAX_ERROR_NULL_OBJECT;
            }
            // Only after the open, because until then GetViewSize answers with the placeholder
            // size.
            AAX_Point size;
            GetViewSize(&size);
            container->SetViewSize(size);
            return AAX_SUCCESS;
        });
}

void AM_AAX_EffectGUI_Win::DeleteViewContainer() {
    if (!bridge) return;
    AM_STD::debugPrint("/AM_AAX_EffectGUI_Win::DeleteViewContainer");
    // The editor was opened with a raw pointer to the bridge, so it closes before the bridge is
    // freed.
    editor.close();
    bridge.reset();
}

AAX_CEffectGUI* AM_AAX_CreateEffectGUI() {
    return new AM_AAX_EffectGUI_Win();
}
