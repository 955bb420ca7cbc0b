/*
 * Judges a host by its text alone, resolving no names.
 */
#include "LoopbackHost.h"

#include <arpa/inet.h>
#include <strings.h>

namespace quilvo_sim {

bool isLoopbackHost(const std::string &host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return strcasecmp(host.c_str(), "localhost") == 0 || host == "::1" || host == "[::1]";
}

}  // namespace quilvo_sim
