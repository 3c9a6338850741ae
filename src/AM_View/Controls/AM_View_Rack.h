#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// What controls ask of a rack (a container whose layers hold one module each): switching a module's
// layer in or out of the rack and selecting it. The rack itself is a panel; the controls that drive it
// (the module grid) know it only through this class. A rack announces a change of its current layer with
// message 45 (announceLayer).
//
// Threads: [GUI thread].
class AM_View_Rack : public AM_ViewControl {
public:
    enum ModuleState : int32_t { kModuleOff = 0, kModuleOn = 1, kModuleSelected = 2 };
    static constexpr int32_t kMessageLayerShown = 45;

    using AM_ViewControl::AM_ViewControl;
    const char* getTypeName() const override { return "Rack"; }

    // The layer named like `moduleName` leaves the rack's active set (kModuleOff), joins it (kModuleOn) or
    // becomes its selected element (kModuleSelected). A name the rack has no layer for changes nothing.
    virtual void setModuleState(const char* moduleName, int32_t state) = 0;

protected:
    // Message 45 with the new current layer to every control of the editor.
    void announceLayer(int32_t layer) { sendMessage(0x800, kMessageLayerShown, layer, nullptr); }
};
