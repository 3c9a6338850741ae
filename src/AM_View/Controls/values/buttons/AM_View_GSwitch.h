#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "GSwitch": a small button that opens the editor's display menu (the skins with "make
// default", the GUI scales with their window sizes, "Text Antialiasing" and "Gamma"), the same menu and
// the same services as the pane's context menu (AM_View_DisplayMenu). It binds its ports to the core
// module's "GFile" (port 0) and "GScale" (port 1) when it is made; without them the ports stay empty and
// the choices still act on the editor, which stores them in those parameters itself.
// Threads: [GUI thread] for everything but setParameterValue (the base's).
class AM_View_GSwitch : public AM_ViewControl {
public:
    static constexpr int32_t kFilePort = 0;
    static constexpr int32_t kScalePort = 1;

    AM_View_GSwitch(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "GSwitch"; }
    // Any button opens the display menu.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // The wheel does nothing.
    void mouseWheel(int32_t, float) override {}
    // The display menu's commands; in the edit menu the switch's ports and the base's first item are not
    // offered for choosing (its ports are bound by the switch itself).
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;

private:
    void bindCoreParameters();
};
