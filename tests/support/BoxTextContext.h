#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "AM_View/draw/AM_AGG_Context.h"

// An offscreen back-end context whose text measures 0.6 x the pixel size (whole pixels, 6 at size 10)
// per code point, so that the layout helpers' arithmetic can be checked with round numbers. Drawing still
// goes through the real face. A byte that cannot start a UTF-8 sequence counts as one code point.
class BoxTextContext : public AM_AGG_Context {
public:
    BoxTextContext(int32_t w, int32_t h) : AM_AGG_Context(w, h) {}

    float getTextWidth(const char* text) override {
        if (text == nullptr) return 0;
        const float advance = std::max(1.0f, std::floor(0.6f * getScale() * getFontSize()));
        float width = 0;
        for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p)
            width += (*p & 0xC0) != 0x80 ? advance : 0;
        return width;
    }
    using AM_AGG_Context::getTextWidth;
};
