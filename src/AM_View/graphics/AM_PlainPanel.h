#pragma once

#include "AM_View/draw/AM_Rect.h"

class AM_Colour;
class AM_Context;
class AM_Graphic;

// The plain panel that text and value controls draw their content over: a skin graphic, a fill and a
// hairline border, each left out when null. Kept in one place so that these controls' panels look alike.
struct AM_PlainPanel {
    AM_Graphic* graphic = nullptr; // drawn first, for `graphicValue` (0 ... 1)
    float graphicValue = 1.0f;
    const AM_Colour* fill = nullptr;
    const AM_Colour* border = nullptr;
    float borderWidth = 1.0f; // pixels
};

// Paints `panel` into `bounds`: the graphic, then the fill, then the border on the edge pixels' centres,
// so that a one-pixel border covers the outermost row and column of the bounds exactly. [GUI thread]
void paintPlainPanel(AM_Context& context, const AM_Rect& bounds, const AM_PlainPanel& panel);
