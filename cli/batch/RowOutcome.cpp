#include "RowOutcome.h"

#include "QuilvoRestSDK.h"

namespace quilvo_cli {

RowState rowStateOf(const CallFacts &facts) {
    if (facts.code == QUILVO_OK) return RowState::kAccepted;
    // NONE: the call ended before any exchange (an argument error, no client).
    if (facts.requestState == QUILVO_REQUEST_NONE ||
        facts.requestState == QUILVO_REQUEST_NOT_SENT) {
        return RowState::kFailed;
    }
    if (facts.requestState == QUILVO_REQUEST_ANSWERED && facts.refused) return RowState::kFailed;
    return RowState::kUnknown;
}

CallFacts lastCallFacts(int code) {
    return {code, lastRequestState(), lastRequestRefused() != 0};
}

}  // namespace quilvo_cli
