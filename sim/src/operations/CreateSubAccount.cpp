#include "Operation.h"
#include "RequestBody.h"
#include "SimState.h"
#include "SubAccountXml.h"
#include "TextChecks.h"

namespace quilvo_sim {
namespace {

// The name is kept and written to the state file, which holds UTF-8 only.
Reply answerCreateSubAccount(const CallContext &call) {
    std::string name = childString(*call.body, "friendlyName");
    if (!isValidUtf8(name)) return failureReply(SimStatus::kNotUtf8, "friendlyName");
    SubAccount created;
    std::string error;
    SimStatus status = call.state.subAccounts().create(call.appId, name, call.now, created, error);
    if (status != SimStatus::kOk) return failureReply(status, error);
    return successReply(subAccountXml(created));
}

}  // namespace

Operation createSubAccountOperation() {
    return postOperation("SubAccounts", "SubAccount", {"friendlyName"}, "appId",
                         answerCreateSubAccount);
}

}  // namespace quilvo_sim
