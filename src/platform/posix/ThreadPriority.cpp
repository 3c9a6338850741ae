#include "platform/posix/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

bool runCurrentThreadAtIdlePriority() {
    // On Linux a nice value belongs to the thread (its task id), not to the whole process.
    constexpr int kLowestNice = 19;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNice) == 0;
}

} // namespace platform
