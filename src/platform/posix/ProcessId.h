#pragma once

#include <cstdint>

namespace platform {

// The operating system's id of the running process. [any thread]
int32_t currentProcessId();

// Whether this process is a child made by fork after the first call of this function (the first call
// starts watching, and answers false in the process that made it). A forked child has only the thread
// that called fork. [any thread]
bool isForkedChild();

} // namespace platform
