// The request signature, computed here independently of the library so the
// libcurl client proves the wire format rather than reusing our code.
#pragma once

#include <string>

namespace quilvo_bench {

struct Signature {
    std::string sig;            // upper-case hex MD5 of sid + token + timestamp
    std::string authorization;  // Base64 of "sid:timestamp"
};

// YYYYMMDDhhmmss in local time, as the server expects.
std::string localTimestamp();

Signature signRequest(const std::string &sid, const std::string &token,
                      const std::string &timestamp);

}  // namespace quilvo_bench
