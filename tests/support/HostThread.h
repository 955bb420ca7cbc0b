// Threads as a host makes them, for each system: the system's own thread
// call (CreateThread, pthread_create), not the C++ run time's, and the
// system's thread pool (QueueUserWorkItem; elsewhere a few threads that
// take item after item).
#pragma once

#ifdef _WIN32
#include "support/HostThreadWindows.h"
#else
#include "support/HostThreadPosix.h"
#endif
