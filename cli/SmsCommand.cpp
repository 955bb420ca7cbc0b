// quilvo sms: a template SMS (sendTemplateSMS), or with --batch every row
// of a CSV file.
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "OperationEntries.h"
#include "Records.h"
#include "Settings.h"
#include "batch/BatchSender.h"

namespace quilvo_cli {
namespace {

// One connection kept per sender: a batch would otherwise shake hands per row.
constexpr int kBatchKeepAliveSeconds = 30;

// Filled in two stages: parsing sets the plain fields and the batch options, then prepareBatch()
// sets the three pointers, which stay null for a single SMS.
struct SmsArgs {
    std::string to;
    std::string templateId;
    std::vector<std::string> data;
    std::string batchPath;
    std::string journalPath;
    BatchOptions batch;
    // Read before the session opens, so a bad file is a usage error.
    std::shared_ptr<BatchFile> file;
    // Made for every batch, even without --journal; sendAll() goes by journalPath to decide
    // whether it is used.
    std::shared_ptr<Journal> journal;
    std::shared_ptr<StopRequest> stop;
};

// Given at all, even empty: an empty TO is the export's to refuse.
void requireSingle(const SmsArgs &args, const CLI::Option &to, const CLI::Option &templateId,
                   const CLI::Option &data) {
    // An empty batchPath selects the single SMS, where TO and TEMPLATE are required. Otherwise
    // even one of the three positionals is an error.
    if (args.batchPath.empty()) {
        if (to.count() == 0) throw CLI::RequiredError("TO");
        if (templateId.count() == 0) throw CLI::RequiredError("TEMPLATE");
    } else if (to.count() + templateId.count() + data.count() > 0) {
        throw CLI::ValidationError("--batch",
                                   "the rows come from the file: give no TO, TEMPLATE "
                                   "or DATA with it");
    }
}

void declare(CLI::App &app, SmsArgs &args) {
    CLI::Option *to =
        app.add_option("TO", args.to, "the recipient's number (required without --batch)");
    CLI::Option *templateId =
        app.add_option("TEMPLATE", args.templateId, "the template's id (required without --batch)");
    CLI::Option *data =
        app.add_option("DATA", args.data, "the texts for the template's placeholders, in order");
    CLI::Option *batch = app.add_option(
        "--batch", args.batchPath,
        "send every row of this CSV file (UTF-8; a header row, then to,templateId,data...)");
    app.add_option("--concurrency", args.batch.concurrency,
                   "rows in flight at once with --batch, 1 to 64 (default 4)")
        ->check(wholeNumber(1, kMostConcurrency))
        ->needs(batch);
    app.add_option("--rate", args.batch.rate,
                   "at most this many rows a second, 0.001 to 1000000 (default: no limit)")
        ->check(numberBetween(kLeastRate, kMostRate))
        ->needs(batch);
    app.add_option("--journal", args.journalPath,
                   "JSON lines of every row's course; a rerun with it never sends an accepted "
                   "row again")
        ->needs(batch);
    app.add_flag("--resend-unknown", args.batch.resendUnknown,
                 "send again the rows that were in flight when an earlier run died (they may "
                 "have been accepted)")
        ->needs("--journal");
    app.parse_complete_callback(
        [&args, to, templateId, data] { requireSingle(args, *to, *templateId, *data); });
}

void prepareBatch(SmsArgs &args, std::istream &) {
    if (args.batchPath.empty()) return;
    std::string why;
    std::optional<BatchFile> file = readBatchFile(args.batchPath, why);
    if (!file) throw InputError(why);
    args.file = std::make_shared<BatchFile>(std::move(*file));
    args.journal = std::make_shared<Journal>();
    if (!args.journalPath.empty() && !args.journal->open(args.journalPath, why)) {
        throw InputError(why);
    }
    args.stop = std::make_shared<StopRequest>();
}

// Counts only rows whose sending was tried in this run: 18 accepted and 2 failed in 4 seconds make
// 5 per second. Rows already accepted, held, malformed or not sent are left out. A duration of 0
// gives 0 instead of a division by zero.
double perSecond(const BatchSummary &s) {
    return s.seconds > 0 ? (s.accepted + s.failed + s.unknown) / s.seconds : 0.0;
}

// code follows the same test as the exit status in sendAll(), so the two agree. seconds is rounded
// to hundredths and perSecond to tenths: 2.346 becomes 2.35, and 5.04 becomes 5.
Record summaryRecord(const BatchSummary &s) {
    return {{"code", s.allAccepted() ? 0 : 1},
            {"rows", s.rows},
            {"accepted", s.accepted},
            {"alreadyAccepted", s.alreadyAccepted},
            {"failed", s.failed},
            {"unknown", s.unknown},
            {"heldUnknown", s.heldUnknown},
            {"malformed", s.malformed},
            {"notSent", s.notSent},
            {"stopped", s.stopped},
            {"seconds", std::round(s.seconds * 100) / 100},
            {"perSecond", std::round(perSecond(s) * 10) / 10}};
}

std::optional<int> sendAll(SmsArgs &args, bool json) {
    if (!args.file) return std::nullopt;
    setKeepAlive(kBatchKeepAliveSeconds);
    Journal *journal = args.journalPath.empty() ? nullptr : args.journal.get();
    BatchSummary summary = sendBatch(*args.file, journal, args.batch, *args.stop);
    Record record = summaryRecord(summary);
    json ? printJson(record) : printBlock(record, "");
    const int status = summary.allAccepted() ? kExitOk : kExitFailed;
    // Threads still inside the library: nothing may be torn down under them.
    if (summary.abandoned > 0) {
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
    }
    return status;
}

OperationResult call(const SmsArgs &args) {
    // Zeroed first, so smsRecord() reads defined values even in fields the call leaves alone.
    TemplateSMSResult result{};
    // No DATA sends no data element at all.
    int code = sendTemplate(result, args.to, args.templateId, args.data);
    return {"sendTemplateSMS", code, smsRecord(result)};
}

}  // namespace

OperationEntry smsEntry() {
    // The null first argument stands where the sub-account entries name their group: sms is a
    // command directly under the tool.
    return operationEntry<SmsArgs>(nullptr, "sms",
                                   "send template TEMPLATE to TO, filled with DATA; or every row "
                                   "of a CSV file with --batch",
                                   true, declare, call, prepareBatch, sendAll);
}

}  // namespace quilvo_cli
