// Stand-in for the system clock read as local time.
#pragma once

#include <ctime>

namespace platform {

std::tm localNow();

}  // namespace platform
