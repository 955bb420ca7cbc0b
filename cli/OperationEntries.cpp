#include "OperationEntries.h"

namespace quilvo_cli {

const std::vector<OperationEntry> &operationEntries() {
    static const std::vector<OperationEntry> entries = {
        accountEntry(),
    };
    return entries;
}

}  // namespace quilvo_cli
