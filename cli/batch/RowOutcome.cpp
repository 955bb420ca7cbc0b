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

// 429 is a status the library does not decode: it returns it as 171302.
bool asksToComeBack(const CallFacts &facts) {
    return facts.requestState == QUILVO_REQUEST_ANSWERED && facts.refused &&
           (facts.code == QUILVO_ERR_HTTP_REQUEST || facts.code == 503);
}

CallFacts lastCallFacts(int code) {
    return {code, lastRequestState(), lastRequestRefused() != 0};
}

}  // namespace quilvo_cli
