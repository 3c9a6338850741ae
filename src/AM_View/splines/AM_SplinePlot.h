#pragma once

#include "AM_View/draw/AM_Rect.h"

// How a spline editor maps curve points to its plot: x in curve units over `length` (shown between xMin
// and xMax of it), y from 1 at the top to 0 at the bottom. Both directions live here so that a point
// dragged and drawn lands where it was dropped. [GUI thread]
struct AM_SplinePlot {
    AM_Rect plot;
    float xMin = 0;
    float xMax = 1;
    float length = 1;

    AM_Point toScreen(AM_Point point) const {
        return {(point.x / length - xMin) * plot.width / (xMax - xMin) + plot.x,
                (1 - point.y) * plot.height + plot.y};
    }

    AM_Point toCurve(AM_Point point) const {
        // An empty plot maps as if it had one pixel, never dividing by zero.
        const float w = plot.width != 0 ? plot.width : 1.0f;
        const float h = plot.height != 0 ? plot.height : 1.0f;
        return {((point.x - plot.x) / w * (xMax - xMin) + xMin) * length, 1 - (point.y - plot.y) / h};
    }
};
