/*
 * Points the standard error descriptor at the null device and back, holding a duplicate of the
 * original in between; if no duplicate can be made, nothing is redirected.
 */
#include "platform/posix/StderrSilencedScope.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

StderrSilencedScope::StderrSilencedScope() {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
}

StderrSilencedScope::~StderrSilencedScope() {
    if (saved < 0) return;
    // Text still buffered goes to the null device before the original returns.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
}

} // namespace platform
