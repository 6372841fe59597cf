/*
 * Repeats a zero-timeout poll, yielding the processor after each miss, so even a zero limit checks
 * the socket once.
 */
#include "suite/base/SocketWait.h"

#include <poll.h>
#include <sched.h>

bool SpinUntilReadable(int fd, std::chrono::microseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + limit;
    do {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            return true;
        ::sched_yield();
    } while (Clock::now() < until);
    return false;
}
