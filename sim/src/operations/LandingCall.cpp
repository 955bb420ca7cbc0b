/*
 * Accepts a landing call through acceptElementCall, with kPath as both the route and the operation
 * name in the record.
 */
#include "Accepting.h"
#include "Operation.h"

namespace quilvo_sim {
namespace {

constexpr char kPath[] = "Calls/LandingCalls";

Reply answerLandingCall(const CallContext &call) {
    return acceptElementCall(call, kPath, "LandingCall");
}

}  // namespace

Operation landingCallOperation() {
    return postOperation(kPath, "LandingCall", {"to"}, "appId", answerLandingCall);
}

}  // namespace quilvo_sim
