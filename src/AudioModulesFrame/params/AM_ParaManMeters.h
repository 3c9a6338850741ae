#pragma once

#include <cstdint>

class AM_ParaMan;
class AM_ParameterChangeListener;
struct ParamInfo;

// The parameter manager's meters: its display parameters, whose changed values it reports to a listener
// once per interval of rendered samples. The list is built on the set-up thread; the reports run on the
// audio thread and neither allocate nor lock.
class AM_ParaManMeters {
public:
    static constexpr uint32_t kDefaultInterval = 2048; // samples

    AM_ParaManMeters() = default;
    AM_ParaManMeters(const AM_ParaManMeters&) = delete;
    AM_ParaManMeters& operator=(const AM_ParaManMeters&) = delete;
    ~AM_ParaManMeters();

    // Lists the display parameters among the `records` records of `table` and starts the count of samples
    // again; an interval never set becomes the default. [set-up thread]
    void build(const ParamInfo* table, int32_t records);
    // Adds `samples` to the count; once it reaches the interval reports every meter whose value (as
    // `manager` answers it) changed since its last report to `listener` (none: only remembered). Returns the
    // count. [audio thread]
    uint32_t update(uint32_t samples, AM_ParaMan& manager, AM_ParameterChangeListener* listener);
    // The interval in samples; 0 is refused (logged).
    void setInterval(uint32_t samples);

private:
    int32_t* indices = nullptr;
    float* lastSent = nullptr;
    int32_t count = 0;
    uint32_t interval = 0;
    uint32_t counter = 0;
};
