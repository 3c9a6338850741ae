#pragma once

#include <cstdint>

// What the render reports after every host block. The parameter manager takes it (it passes the meter values
// on to its listener and shows the load in its "CPU" parameter); without one nothing is reported.
// [audio thread]
class AM_IRenderReport {
public:
    // `samples` frames were rendered; returns the meter counter.
    virtual uint32_t updateMeters(uint32_t samples) = 0;
    // Processing time of the last renders in percent of real time.
    virtual void setCpuLoad(float percent) = 0;

protected:
    ~AM_IRenderReport() = default;
};
