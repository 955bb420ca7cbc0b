/*
 * Accepts a voice verification call through acceptElementCall, which also stores the verifyCode
 * required here in the record.
 */
#include "Accepting.h"
#include "Operation.h"

namespace quilvo_sim {
namespace {

constexpr char kPath[] = "Calls/VoiceVerify";

Reply answerVoiceVerify(const CallContext &call) {
    return acceptElementCall(call, kPath, "VoiceVerify");
}

}  // namespace

Operation voiceVerifyOperation() {
    return postOperation(kPath, "VoiceVerify", {"to", "verifyCode"}, "appId", answerVoiceVerify);
}

}  // namespace quilvo_sim
