#pragma once

#include <functional>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_Context.h"

// A control of the tests that fills its bounds with one colour and records every context it painted into
// (and that context's blend mode then). Given kGuiFilterBit it stands for a filter view: `onDraw` then
// works on the pixels it is given.
class PaintProbe : public AM_ViewControl {
public:
    PaintProbe(AM_ViewControlHost* host, const AM_Rect& bounds, uint32_t rgba, int32_t guiFlags = 0)
        : AM_ViewControl(host, bounds), fill(rgba) {
        setup({.guiFlags = guiFlags});
        setEditMode(false, false);
    }
    const char* getTypeName() const override { return "PaintProbe"; }
    void draw(AM_Context* context) override {
        contexts.push_back(context);
        modes.push_back(context->getBlendMode());
        if (onDraw) onDraw(context);
        if (fill == 0) return;
        const AM_Rect& b = getBounds();
        context->setPaintColourRGBA(fill);
        context->fillRect(&b);
    }

    uint32_t fill;
    std::vector<AM_Context*> contexts;
    std::vector<int32_t> modes;
    std::function<void(AM_Context*)> onDraw;
};
