/*
 * Builds the table of operation sub-commands on the first call and returns the same vector
 * afterwards, so references into it stay valid.
 */
#include "OperationEntries.h"

namespace quilvo_cli {

const std::vector<OperationEntry> &operationEntries() {
    static const std::vector<OperationEntry> entries = {
        accountEntry(),
        subAccountCreateEntry(),
        subAccountListEntry(),
        subAccountGetEntry(),
        billsEntry(),
        smsEntry(),
        callEntry(),
        verifyEntry(),
        ivrEntry(),
    };
    return entries;
}

}  // namespace quilvo_cli
