/*
 * Splits the current time into local calendar fields; this localtime_s takes the destination
 * first.
 */
#include <ctime>

#include "platform/LocalClock.h"

namespace platform {

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_s(&parts, &now);
    return parts;
}

}  // namespace platform
