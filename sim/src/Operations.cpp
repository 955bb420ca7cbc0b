#include "Operation.h"
#include "ReplyXml.h"

namespace quilvo_sim {

Reply successReply(const std::string &innerXml) {
    const StatusInfo &ok = statusInfo(SimStatus::kOk);
    return {ok.code, ok.message, innerXml};
}

const std::vector<Operation> &allOperations() {
    static const std::vector<Operation> operations = {
        accountInfoOperation(),
    };
    return operations;
}

}  // namespace quilvo_sim
