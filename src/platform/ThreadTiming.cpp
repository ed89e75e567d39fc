/*
 * Sets the calling thread's timer slack to 1 ns through prctl on Linux; other systems report
 * false.
 */
#include "platform/ThreadTiming.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace keylume::platform {

bool useFinestTimerSlack() {
#if defined(__linux__)
    return ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
#else
    return false;
#endif
}

} // namespace keylume::platform
