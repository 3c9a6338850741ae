#pragma once

namespace platform {

// Puts the calling thread at the lowest priority the system has: the idle scheduling class where the
// kernel offers it, else the lowest nice value. For background work (a preset scan) beside a host's audio
// threads, which then never wait for it. True when the thread's priority was lowered. [any thread]
bool runCurrentThreadAtIdlePriority();

} // namespace platform
