#pragma once

namespace platform {

// Puts the calling thread at the lowest nice value, for background work (a preset scan) beside a host's
// audio threads, whose real-time class always runs first. Not the idle scheduling class: that gives a
// thread almost nothing while any other work keeps the processors busy, so on a machine rendering or
// building a scan would not end. True when the thread's priority was lowered. [any thread]
bool runCurrentThreadAtIdlePriority();

} // namespace platform
