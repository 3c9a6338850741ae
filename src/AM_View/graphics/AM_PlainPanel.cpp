/*
 * Paints the panel layers from back to front, so the fill lies over the graphic and the border
 * over both.
 */
#include "AM_View/graphics/AM_PlainPanel.h"

#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

void paintPlainPanel(AM_Context& context, const AM_Rect& bounds, const AM_PlainPanel& panel) {
    if (panel.graphic != nullptr) panel.graphic->drawPlain(context, bounds, panel.graphicValue);
    if (panel.fill != nullptr) {
        context.setPaintColour(panel.fill);
        context.fillRect(&bounds);
    }
    if (panel.border == nullptr) return;
    context.setPaintColour(panel.border);
    // Bounds 10 wide at x = 0 give a frame from 0.5 to 9.5.
    const AM_Rect frame{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
    context.frameRect(&frame, panel.borderWidth);
}
