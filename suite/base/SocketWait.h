#pragma once

#include <chrono>

// Waiting awake for a socket, for the moments when the peer answers sooner than a sleeping
// thread would be woken: polls without sleeping, giving the processor to any other runnable
// thread between polls. True once the socket has something to read (or was closed or failed),
// false when the time is up first.
bool SpinUntilReadable(int fd, std::chrono::microseconds limit);
