#pragma once

#include <cstdint>

// A start time for measuring elapsed time (the editor window's and the data graphs' timing). Times are
// nanoseconds of a monotonic clock, in whole microseconds. [any thread]
class AM_Clock {
public:
    AM_Clock() : start(now()) {}

    void restart() { start = now(); }

    // Nanoseconds since a fixed point in the past; two calls within one microsecond give the same value.
    static std::int64_t now();

    std::int64_t userValue = 0; // kept for the clock's user; cleared on construction
    std::int64_t start;
};
