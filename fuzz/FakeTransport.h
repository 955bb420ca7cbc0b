// A stand-in for the connection client, linked in place of the real one so
// that the operations run their whole course without a socket: the reply is
// whatever the fuzzer set, the request is kept for inspection.
#pragma once

#include <string>

namespace fake_transport {

// The bytes the next exchange receives, or a failed exchange.
void setReply(std::string bytes, bool exchangeFails);
// The request text of the last exchange; empty when none was sent.
const std::string &lastRequest();
void clearLastRequest();

}  // namespace fake_transport
