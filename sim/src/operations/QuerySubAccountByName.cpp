/*
 * Finds a sub-account by its friendlyName within the calling application, so a name held under
 * another appId is not looked up. The answer is the shared SubAccount element, or
 * kSubAccountNotFound when there is none.
 */
#include "Operation.h"
#include "RequestBody.h"
#include "SimState.h"
#include "SubAccountXml.h"

namespace quilvo_sim {
namespace {

Reply answerQuerySubAccountByName(const CallContext &call) {
    std::optional<SubAccount> found =
        call.state.subAccounts().findByName(call.appId, childString(*call.body, "friendlyName"));
    if (!found) return failureReply(SimStatus::kSubAccountNotFound);
    return successReply(subAccountXml(*found));
}

}  // namespace

Operation querySubAccountByNameOperation() {
    return postOperation("QuerySubAccountByName", "SubAccount", {"friendlyName"}, "appId",
                         answerQuerySubAccountByName);
}

}  // namespace quilvo_sim
