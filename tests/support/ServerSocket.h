// The few socket calls a test's own server makes, for each system: BSD
// sockets, or Winsock 2 under Windows. Sockets are ints, -1 for none.
#pragma once

#ifdef _WIN32
#include "support/ServerSocketWindows.h"
#else
#include "support/ServerSocketPosix.h"
#endif
