#pragma once

#include <memory>

#include "AM_AAX/AM_AAX_ViewInterface.h"
#include "AM_View/host/AM_EditorBase.h"
#include "platform/aax/AAX_CEffectGUI.h"

// The AAX editor: the host's view container calls translated for the shared editor. Each showing builds a
// fresh bridge and editor in the container's window and tells the container the size; the host's idle
// (TimerWakeup) ticks it by elapsed time. Before the editor exists the size is 300 x 300.
// [GUI thread]; no exception leaves a host call.
class AM_AAX_EffectGUI_Win : public AAX_CEffectGUI {
public:
    static constexpr float kSizeBeforeEditor = 300;

    ~AM_AAX_EffectGUI_Win() override;

    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result ParameterUpdated(AAX_CParamID id) override;
    AAX_Result TimerWakeup() override;

    AM_EditorBase& getEditor() { return editor; }
    AM_AAX_ViewInterface* getBridge() const { return bridge.get(); }

protected:
    AAX_Result CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    // Before the editor, so that the editor goes first: it holds the bridge.
    std::unique_ptr<AM_AAX_ViewInterface> bridge;
    AM_EditorBase editor;
};

// The effect's GUI creation callback.
AAX_CEffectGUI* AM_AAX_CreateEffectGUI();
