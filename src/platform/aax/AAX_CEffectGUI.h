#pragma once

#include <cstdint>

#include "platform/aax/AAX_Types.h"

class AAX_CEffectParameters;

// A size in the host's GUI calls: vertical first.
struct AAX_Point {
    float vert = 0;
    float horz = 0;
};

// The host's container of an effect's editor: its native window (an X11 window id on Linux), the size the
// editor asks for, the host's modifier state and the host's own handling of a click on a parameter.
// [GUI thread]
class AAX_IViewContainer {
public:
    virtual void* GetPtr() = 0;
    virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
    virtual AAX_Result GetModifiers(uint32_t* modifiers) = 0;
    virtual AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) = 0;

protected:
    ~AAX_IViewContainer() = default;
};

// The editor object of an effect, which the host creates through the effect's GUI creation callback. The
// host gives it the effect's parameters object and, while the editor is shown, its view container; it
// calls the view operations and the idle call on its GUI thread. [GUI thread]
class AAX_CEffectGUI {
public:
    AAX_CEffectGUI() = default;
    virtual ~AAX_CEffectGUI() = default;
    AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
    AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

    // The host's first call.
    AAX_Result Initialize(AAX_CEffectParameters* parameters) {
        effectParameters = parameters;
        return AAX_SUCCESS;
    }
    // The host shows the editor in `container` (which lives until DeleteViewContainer) or hides it (null).
    AAX_Result SetViewContainer(AAX_IViewContainer* container) {
        viewContainer = container;
        if (container != nullptr) return CreateViewContainer();
        DeleteViewContainer();
        return AAX_SUCCESS;
    }

    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    // The host's value of parameter `id` changed.
    virtual AAX_Result ParameterUpdated(AAX_CParamID id) = 0;
    virtual AAX_Result TimerWakeup() = 0;

protected:
    virtual AAX_Result CreateViewContainer() = 0;
    virtual void DeleteViewContainer() = 0;

    AAX_CEffectParameters* GetEffectParameters() const { return effectParameters; }
    AAX_IViewContainer* GetViewContainer() const { return viewContainer; }

private:
    AAX_CEffectParameters* effectParameters = nullptr;
    AAX_IViewContainer* viewContainer = nullptr;
};

using AAX_CreateEffectGUIProc = AAX_CEffectGUI* (*)();
