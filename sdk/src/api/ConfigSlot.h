// The slot that holds the current configuration, for the system's way of
// taking it (CurrentConfigPosix.cpp, CurrentConfigWindows.cpp).
#pragma once

#include <memory>

#include "api/ClientState.h"

// The current configuration, read under the slot's short lock, with the
// number of changes made up to it when generation is not null.
std::shared_ptr<const TConfig> lockedConfig(unsigned *generation);

// The number of changes made so far: it goes up after the slot holds each.
unsigned configGeneration();
