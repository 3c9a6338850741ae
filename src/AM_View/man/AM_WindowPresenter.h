#pragma once

#include <vector>

#include "AM_View/draw/PixelMap.h"

// The window side of an editor: it shows what the view manager painted into its offscreen context. The
// view manager calls it once per paint pass that painted anything. Buffer pixel (0, 0) is the root's
// origin; the window puts it at the view manager's window origin (getWindowOriginX, getWindowOriginY).
// [GUI thread]
class AM_WindowPresenter {
public:
    // `pixels` is the whole offscreen buffer in device pixels; `painted` lists the device rectangles
    // (right and bottom exclusive, inside the buffer) painted since the last call, in painting order.
    virtual void present(const PixelMap& pixels, const std::vector<AM_IntRect>& painted) = 0;

protected:
    ~AM_WindowPresenter() = default;
};
