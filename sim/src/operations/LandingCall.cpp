#include "Accepting.h"
#include "Operation.h"
#include "RequestBody.h"

namespace quilvo_sim {
namespace {

constexpr char kPath[] = "Calls/LandingCalls";

Reply answerLandingCall(const CallContext &call) {
    RecordedCall landing;
    landing.operation = kPath;
    landing.to = childString(*call.body, "to");
    landing.settings = elementTexts(*call.body, {"to", "appId"});
    return acceptCall(call, landing, "LandingCall");
}

}  // namespace

Operation landingCallOperation() {
    return postOperation(kPath, "LandingCall", {"to"}, "appId", answerLandingCall);
}

}  // namespace quilvo_sim
