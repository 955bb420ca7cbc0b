/*
 * Splits the current time into local calendar fields with the reentrant localtime_r.
 */
#include "platform/LocalClock.h"

namespace platform {

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

}  // namespace platform
