#pragma once

#include <cstddef>

// What the test process holds now, from the host's own accounts (/proc on Linux, the
// process's handle count, thread snapshot and working set on Windows): for tests that
// check that nothing piles up. Each build's room (posix/, win32/) counts its way.
std::size_t ThreadCount();
// Open files, sockets and the like: descriptors on Linux, handles on Windows.
std::size_t OpenHandleCount();
std::size_t ResidentKiB();
