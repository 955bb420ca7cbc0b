#include "Accepting.h"
#include "Operation.h"
#include "RequestBody.h"

namespace quilvo_sim {
namespace {

constexpr char kPath[] = "Calls/VoiceVerify";

Reply answerVoiceVerify(const CallContext &call) {
    RecordedCall verify;
    verify.operation = kPath;
    verify.to = childString(*call.body, "to");
    verify.verifyCode = childString(*call.body, "verifyCode");
    verify.settings = elementTexts(*call.body, {"to", "appId", "verifyCode"});
    return acceptCall(call, verify, "VoiceVerify");
}

}  // namespace

Operation voiceVerifyOperation() {
    return postOperation(kPath, "VoiceVerify", {"to", "verifyCode"}, "appId", answerVoiceVerify);
}

}  // namespace quilvo_sim
