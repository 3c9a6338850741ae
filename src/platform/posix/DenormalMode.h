#pragma once

#include <cstdint>

// The processor's handling of denormal floating-point numbers (x86 MXCSR: flush-to-zero and
// denormals-are-zero). On other processors the scope does nothing and the query answers false.
namespace platform {

// Flushes denormal results to zero and treats denormal inputs as zero while it lives, then restores the
// caller's control word. [audio thread] One per render call; not shared between threads.
class DenormalsOffScope {
public:
    DenormalsOffScope();
    ~DenormalsOffScope();
    DenormalsOffScope(const DenormalsOffScope&) = delete;
    DenormalsOffScope& operator=(const DenormalsOffScope&) = delete;

private:
    uint32_t saved;
};

// Whether flush-to-zero and denormals-are-zero are both on for the calling thread.
bool denormalsAreOff();

// The calling thread's control word, for callers that must compare it before and after a call.
uint32_t floatingPointControlWord();

} // namespace platform
