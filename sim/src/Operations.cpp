/*
 * Builds the pieces the operation files share: success and failure replies taken from the status
 * table, and the Operation record of a POST call. It also gathers what each operation's factory
 * returns into one table.
 */
#include "Operation.h"
#include "ReplyXml.h"

namespace quilvo_sim {

Reply successReply(const std::string &innerXml) {
    const StatusInfo &ok = statusInfo(SimStatus::kOk);
    return {ok.code, ok.message, innerXml};
}

Reply failureReply(SimStatus status, const std::string &detail) {
    const StatusInfo &info = statusInfo(status);
    return {info.code, std::string(info.message) + (detail.empty() ? "" : ":" + detail), ""};
}

Operation postOperation(std::string path, std::string bodyRoot, std::vector<std::string> required,
                        std::string appIdElement,
                        std::function<Reply(const CallContext &)> handle) {
    Operation op;
    op.method = "POST";
    op.path = std::move(path);
    op.bodyRoot = std::move(bodyRoot);
    op.requiredElements = std::move(required);
    op.appIdElement = std::move(appIdElement);
    op.handle = std::move(handle);
    return op;
}

const std::vector<Operation> &allOperations() {
    // Built on the first call and kept until exit. C++ lets one thread build it while others wait,
    // so the returned reference always leads to the full table.
    static const std::vector<Operation> operations = {
        accountInfoOperation(),           createSubAccountOperation(), getSubAccountsOperation(),
        querySubAccountByNameOperation(), billRecordsOperation(),      templateSmsOperation(),
        landingCallOperation(),           voiceVerifyOperation(),      ivrDialOperation(),
    };
    return operations;
}

}  // namespace quilvo_sim
