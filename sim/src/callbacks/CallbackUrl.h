// Where a call's outcome may be sent. Plain http:// only, and by default
// only to this machine, so the simulator cannot be made to send requests
// anywhere a caller names.
#pragma once

#include <optional>
#include <string>

namespace quilvo_sim {

struct CallbackUrl {
    std::string host;  // as written, without brackets for IPv6
    int port = 80;
    std::string path;  // from the first '/', "/" when none
};

// nullopt, with why, for anything but http://HOST[:PORT][/PATH] with a
// loopback host (127.0.0.0/8, localhost, ::1) unless anyHost is set.
std::optional<CallbackUrl> parseCallbackUrl(const std::string &url, bool anyHost, std::string &why);

}  // namespace quilvo_sim
