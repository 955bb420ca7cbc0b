// quilvo bills: where the bill records can be downloaded (billRecords).
#include "OperationEntries.h"
#include "Records.h"

namespace quilvo_cli {
namespace {

struct BillsArgs {
    std::string date;
    // Stays unset without the flag, so a keyword not given can be told from an empty one.
    std::optional<std::string> keywords;
};

void declare(CLI::App &app, BillsArgs &args) {
    // The text goes to billRecords as typed; no format is checked here.
    app.add_option("DATE", args.date,
                   "the day of the records as the platform names it (quilvo-sim: yyyyMMdd)")
        ->required();
    addOptionalText(app, "--keywords", args.keywords, "only records matching K");
}

OperationResult call(const BillsArgs &args) {
    // Value-initialised because the record below is built from it even when the code reports a
    // failure.
    BillRecordsResult result{};
    int code = billRecords(&result, args.date.c_str(), textOrNull(args.keywords));
    return {"billRecords", code, billRecord(result)};
}

}  // namespace

OperationEntry billsEntry() {
    return operationEntry<BillsArgs>(
        nullptr, "bills", "the download address of the bill records for DATE", true, declare, call);
}

}  // namespace quilvo_cli
