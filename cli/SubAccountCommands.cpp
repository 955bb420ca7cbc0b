// quilvo subaccount create | list | get (createSubAccount, getSubAccounts,
// querySubAccount).
#include <vector>

#include "OperationEntries.h"
#include "Records.h"
#include "Settings.h"

namespace quilvo_cli {
namespace {

// Bounds --count and so also the buffer that list() allocates. The help text repeats the number.
constexpr int kMostPerPage = 1000;

struct NameArgs {
    std::string name;
};

void declareName(CLI::App &app, NameArgs &args) {
    app.add_option("NAME", args.name, "the sub-account's friendly name")->required();
}

OperationResult create(const NameArgs &args) {
    // Zeroed so that the record can be built whatever code the call returns.
    SubAccountResult result{};
    int code = createSubAccount(&result, args.name.c_str());
    return {"createSubAccount", code, subAccountRecord(result)};
}

OperationResult get(const NameArgs &args) {
    SubAccountResult result{};
    int code = querySubAccount(&result, args.name.c_str());
    return {"querySubAccount", code, subAccountRecord(result)};
}

// These defaults apply when the flags are absent: the first 20 entries. The help texts state them
// too.
struct ListArgs {
    int start = 0;
    int count = 20;
};

void declareList(CLI::App &app, ListArgs &args) {
    app.add_option("--start", args.start, "the first entry's number (default 0)")
        ->check(wholeNumber(0, 2147483647));
    app.add_option("--count", args.count, "entries at most, 1 to 1000 (default 20)")
        ->check(wholeNumber(1, kMostPerPage));
}

// The library writes into a buffer owned here. entries must live until subAccountListRecord() has
// built the record, which happens before the return destroys it.
OperationResult list(const ListArgs &args) {
    // The size is what getSubAccounts() is told as its limit; the option's check keeps it from 1
    // to 1000.
    std::vector<SubAccountInfo> entries(static_cast<size_t>(args.count));
    SubAccountListResult result{};
    result.subAccounts = entries.data();
    int code = getSubAccounts(&result, args.start, args.count);
    // Keeps the number of entries read within the buffer: with room for 20, a reported 35 becomes
    // 20, and a negative count becomes 0 in the next line.
    int filled = std::min(result.count, args.count);
    return {"getSubAccounts", code, subAccountListRecord(result, std::max(filled, 0))};
}

}  // namespace

OperationEntry subAccountCreateEntry() {
    return operationEntry<NameArgs>("subaccount", "create",
                                    "create a sub-account named NAME in the application", true,
                                    declareName, create);
}

OperationEntry subAccountListEntry() {
    return operationEntry<ListArgs>("subaccount", "list", "list one page of the sub-accounts", true,
                                    declareList, list);
}

// Shares NameArgs and its declaration with create; only the library call differs.
OperationEntry subAccountGetEntry() {
    return operationEntry<NameArgs>("subaccount", "get", "get the sub-account named NAME", true,
                                    declareName, get);
}

}  // namespace quilvo_cli
