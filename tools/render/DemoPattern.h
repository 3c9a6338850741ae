#pragma once

#include <cstdint>

#include "render/AudioBuffer.h"

// A drum-like stereo pattern for demonstrations, synthesized without any sample data: at 120 BPM in
// sixteenths, a kick (a sine falling from 150 to 45 Hz) on the first, seventh, ninth and eleventh step of
// each bar, a snare (noise and a 185 Hz tone) on the backbeats, closed hats on the eighths and an open hat
// before each bar's end, the hats to the right. The same arguments give the same samples; the loudest sample
// is 0.8. `seconds` is cut to whole frames.
AudioBuffer makeDemoPattern(int32_t sampleRate, double seconds);
