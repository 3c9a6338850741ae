#pragma once

#include <cstdint>

namespace platform {

// The operating system's id of the running process. [any thread]
int32_t currentProcessId();

} // namespace platform
