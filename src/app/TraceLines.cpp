/*
 * Redirects standard output with dup2, either to the caller's descriptor or to /dev/null.
 */
#include "app/TraceLines.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace keylume {

bool routeTraceLines(int fd) {
    std::fflush(stdout);
    int target = fd >= 0 ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target < 0)
        return false;
    const bool ok = ::dup2(target, STDOUT_FILENO) >= 0;
    // Only a descriptor opened here is closed, because dup2 holds its own copy.
    if (fd < 0)
        ::close(target);
    return ok;
}

} // namespace keylume
