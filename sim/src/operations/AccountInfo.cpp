/*
 * Answers GET AccountInfo from the account in the call's context, without touching the request
 * body or the state. The Operation is filled in by hand because postOperation serves the
 * operations that come with a body.
 */
#include <string>

#include "Operation.h"
#include "ReplyXml.h"

namespace quilvo_sim {
namespace {

// type and status are numbers and need to_string; the other fields go to xmlElement as they are.
Reply answerAccountInfo(const CallContext &call) {
    const Account &a = call.account;
    return successReply("<Account>" + xmlElement("friendlyName", a.friendlyName) +
                        xmlElement("dateCreated", a.dateCreated) +
                        xmlElement("dateUpdated", a.dateUpdated) +
                        xmlElement("type", std::to_string(a.type)) +
                        xmlElement("status", std::to_string(a.status)) +
                        xmlElement("balance", a.balance) + "</Account>");
}

}  // namespace

Operation accountInfoOperation() {
    Operation op;
    op.method = "GET";
    op.path = "AccountInfo";
    op.handle = answerAccountInfo;
    return op;
}

}  // namespace quilvo_sim
