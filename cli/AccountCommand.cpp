// quilvo account: the main account's state (queryAccountInfo).
#include "OperationEntries.h"
#include "Records.h"

namespace quilvo_cli {
namespace {

// The command takes no arguments, but operationEntry is built around an argument type, so an empty
// one fills the place.
struct AccountArgs {};

void declare(CLI::App &, AccountArgs &) {}

OperationResult call(const AccountArgs &) {
    AccountInfoResult result{};
    int code = queryAccountInfo(&result);
    // The record is built whatever the code says, which is why result starts out
    // value-initialised.
    return {"queryAccountInfo", code, accountRecord(result)};
}

}  // namespace

OperationEntry accountEntry() {
    return operationEntry<AccountArgs>(nullptr, "account",
                                       "the main account's name, dates, type, status and balance",
                                       false, declare, call);
}

}  // namespace quilvo_cli
