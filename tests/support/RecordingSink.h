#pragma once

#include "AM_View/draw/PixelMap.h"

// A window stand-in that records the last copy it was asked for and counts the copies.
struct RecordingSink : AM_PixelSink {
    void putPixels(const uint8_t*, int32_t, const AM_IntRect& s, const AM_IntRect& d) override {
        source = s;
        device = d;
        ++calls;
    }
    AM_IntRect source, device;
    int calls = 0;
};
