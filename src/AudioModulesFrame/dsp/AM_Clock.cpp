/*
 * Reads the steady clock in nanoseconds, cut to microseconds: 1234567 becomes 1234000.
 */
#include "AudioModulesFrame/dsp/AM_Clock.h"

#include <chrono>

std::int64_t AM_Clock::now() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count() * 1000;
}
