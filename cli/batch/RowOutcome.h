// The one rule for what may be sent again, applied to a row's call: a
// request is resent only when it cannot have reached the platform (nothing
// of it was sent), when the platform itself refused it (its own statusCode in
// a reply), or on a reply that asks to come back (429, 503 with
// Retry-After). Any other failure after bytes left may have been acted on:
// unknown, never resent unless the user asks.
#pragma once

#include "Journal.h"

namespace quilvo_cli {

// What the library says of a finished call.
struct CallFacts {
    int code = 0;          // the operation's return value
    int requestState = 0;  // lastRequestState()
    bool refused = false;  // lastRequestRefused()
};

// kAccepted, kFailed (safe to send again) or kUnknown.
RowState rowStateOf(const CallFacts &facts);

// A refusal that asks to come back later (429, 503 with Retry-After) rather
// than the platform's own verdict on the row: worth sending again in this run.
bool asksToComeBack(const CallFacts &facts);

// The facts of the calling thread's last operation, which returned code.
CallFacts lastCallFacts(int code);

}  // namespace quilvo_cli
