#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "Hotspot": marks a spot of the skin where a help tip belongs and shows one graphic.
// A click on any hotspot writes to the debug log an HTML page that rebuilds its pane as an image map, one
// link and one hidden tip container per hotspot (every hotspot of the editor answers the export message).
//
// Threads: [GUI thread] for everything.
class AM_View_Hotspot : public AM_ViewControl {
public:
    // The web folder the page takes the pictures from.
    static constexpr const char* kPictureFolder = "images/";

    AM_View_Hotspot(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Hotspot"; }
    // Message 104: this hotspot's share of the page; every other message is ignored.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Writes the page; true.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void draw(AM_Context* context) override;
};
