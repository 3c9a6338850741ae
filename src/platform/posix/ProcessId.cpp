#include "platform/posix/ProcessId.h"

#include <unistd.h>

namespace platform {

int32_t currentProcessId() {
    return static_cast<int32_t>(getpid());
}

} // namespace platform
