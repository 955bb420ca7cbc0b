// The common course of every request: find the operation, check the method,
// the account, the signature and (for operations with one) the body, then
// let the operation's handler answer.
#pragma once

#include <ctime>
#include <string>

#include "SimState.h"

namespace quilvo_sim {

struct IncomingRequest {
    std::string method;
    std::string target;                // as it stood in the request line
    const std::string *authorization;  // null when absent
    std::string body;
};

struct Answer {
    int httpStatus = 200;
    std::string body;        // empty for non-200
    std::string statusCode;  // the reply's statusCode, empty for non-200
    int retryAfterSeconds = 0;  // above 0: sent as Retry-After
};

Answer dispatch(SimState &state, int windowSeconds, const IncomingRequest &request,
                std::time_t now);

}  // namespace quilvo_sim
