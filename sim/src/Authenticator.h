// The checks a platform server makes on every request before it looks at
// the operation: signature, Authorization value and timestamp.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "SimConfig.h"
#include "StatusCodes.h"

namespace quilvo_sim {

struct Credentials {
    const std::string *sig;            // null when the query has no sig
    const std::string *authorization;  // null when the header is absent
};

// Checks in this order: sig present, Authorization is Base64("<sid>:<ts>"),
// sig is MD5(sid + token + ts) in upper-case hex, ts is a real local time,
// ts lies within windowSeconds of now.
SimStatus authenticate(const Account &account, const Credentials &credentials, int windowSeconds,
                       std::time_t now);

// A 14-digit local time (YYYYMMDDhhmmss) as seconds since the epoch;
// nothing when the text is no such time (a 30 February, a skipped DST hour).
std::optional<std::time_t> parseLocalTimestamp(const std::string &timestamp);

}  // namespace quilvo_sim
