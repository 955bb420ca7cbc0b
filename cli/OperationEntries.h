// The operation sub-commands, one function per source; the table of
// operationEntries() lists them.
#pragma once

#include "OperationCommand.h"

namespace quilvo_cli {

OperationEntry accountEntry();
OperationEntry subAccountCreateEntry();
OperationEntry subAccountListEntry();
OperationEntry subAccountGetEntry();
OperationEntry billsEntry();
OperationEntry smsEntry();
OperationEntry callEntry();
OperationEntry verifyEntry();
OperationEntry ivrEntry();

}  // namespace quilvo_cli
