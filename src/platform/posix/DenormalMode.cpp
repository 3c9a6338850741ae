/*
 * Sets two MXCSR bits for the calling thread and later restores the saved word; builds without SSE
 * get inert versions.
 */
#include "platform/posix/DenormalMode.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform {
namespace {

#if defined(__SSE__)
constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;
#endif

} // namespace

#if defined(__SSE__)

DenormalsOffScope::DenormalsOffScope() : saved(_mm_getcsr()) {
    // OR leaves rounding mode and exception masks alone: 0x1F80 becomes 0x9FC0.
    _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
}

DenormalsOffScope::~DenormalsOffScope() {
    // Writes back the whole word, so exception flags raised meanwhile are dropped too.
    _mm_setcsr(saved);
}

bool denormalsAreOff() {
    const uint32_t word = _mm_getcsr();
    return (word & kFlushToZero) != 0 && (word & kDenormalsAreZero) != 0;
}

uint32_t floatingPointControlWord() {
    return _mm_getcsr();
}

#else

DenormalsOffScope::DenormalsOffScope() : saved(0) {}

DenormalsOffScope::~DenormalsOffScope() = default;

bool denormalsAreOff() {
    return false;
}

uint32_t floatingPointControlWord() {
    return 0;
}

#endif

} // namespace platform
