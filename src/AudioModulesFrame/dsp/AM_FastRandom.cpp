/*
 * Holds the one generator state the header's inline functions share.
 */
#include "AudioModulesFrame/dsp/AM_FastRandom.h"

namespace AM_fastRandomDetail {

std::atomic<uint64_t> state{0};

} // namespace AM_fastRandomDetail
