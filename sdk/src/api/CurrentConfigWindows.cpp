#include "api/ConfigSlot.h"

// No copy kept per thread: a thread-local object with a destructor is not
// safe in the DLL while threads come and go, and the slot's lock is held
// only for the copy of one pointer.
std::shared_ptr<const TConfig> currentConfig() { return lockedConfig(nullptr); }
