// A request's head read ahead of httplib, within the time and size limits,
// so a client trickling or piling up header lines is dropped or refused
// before it costs a thread for long or memory without bound.
#pragma once

#include <string>

#include "ConnectionLimits.h"
#include "ConnectionStream.h"

namespace quilvo_sim {

enum class HeadOutcome {
    kReady,     // the head is whole; it (and what followed) is read again by httplib
    kGone,      // closed, idle too long, too slow, or the server stops
    kTooLarge,  // too many header lines or bytes: answered 431
};

struct RequestHead {
    HeadOutcome outcome = HeadOutcome::kGone;
    std::string method, target;  // from the request line, as far as it came
};

RequestHead readRequestHead(ConnectionStream &stream, const ConnectionLimits &limits);

// Answers 431 and closes gently: what the client still sends is read and
// dropped for a moment, so that it sees the answer rather than a reset.
void refuseHead(ConnectionStream &stream);

}  // namespace quilvo_sim
