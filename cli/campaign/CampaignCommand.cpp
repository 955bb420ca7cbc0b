// quilvo campaign init | load | run | status | report: one send list in
// PostgreSQL shared by workers on any number of machines.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "CampaignLoad.h"
#include "CampaignStatus.h"
#include "CampaignWorker.h"
#include "ClientSession.h"
#include "Command.h"
#include "DatabaseTarget.h"
#include "Output.h"
#include "Profiles.h"
#include "QuilvoRestSDK.h"
#include "Schema.h"
#include "Settings.h"

namespace quilvo_cli {
namespace {

constexpr int kKeepAliveSeconds = 30;  // one connection kept per sender
constexpr auto kWatchPeriod = std::chrono::seconds(1);
constexpr int kPlainWidth = 100;

constexpr char kFooter[] =
    "Every machine runs the same command against the same database: each worker claims a few\n"
    "rows at a time, marks them \"sending\" with its id and a lease before any byte leaves, then\n"
    "records each row's outcome. The states: pending (not sent yet), sending (in a worker's\n"
    "hands), accepted (the platform took it; its message id is kept), failed (it cannot have\n"
    "been sent: a later run sends it again), unknown (the request left and no clear answer came,\n"
    "or its worker died with it in flight: it may have reached the recipient, so it is never\n"
    "sent again unless run --resend-unknown says so). The database: --db or QUILVO_DB, a URL\n"
    "(postgresql://user@host:5432/db?sslmode=require) or key=value words, as libpq takes them;\n"
    "the password only from PGPASSWORD or the pass file (PGPASSFILE, else ~/.pgpass).";

struct DatabaseArgs {
    std::string db;
    bool json = false;
};

void addDatabaseOptions(CLI::App &app, DatabaseArgs &args) {
    app.add_option("--db", args.db,
                   "the database: a postgresql:// URL or libpq key=value words (default "
                   "QUILVO_DB); no password in it");
}

// Connected to a database whose campaign tables this tool knows; the exit
// status once the failure was said otherwise.
int openDatabase(const DatabaseArgs &args, PgConnection &db, bool checkVersion = true) {
    std::string why;
    std::optional<std::string> target = databaseTarget(args.db, why);
    if (!target) return reportUsageError(why);
    if (!db.connect(*target, why) || (checkVersion && !checkSchema(db, why))) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    return kExitOk;
}

// The campaign's id, or 0 once the failure was said.
long long findCampaign(PgConnection &db, const std::string &name) {
    std::string why;
    long long id = campaignId(db, name, why);
    if (id < 0) std::cerr << "quilvo: " << why << std::endl;
    if (id == 0) {
        std::cerr << "quilvo: no campaign \"" << name
                  << "\" in the database: quilvo campaign load " << name << " FILE first"
                  << std::endl;
    }
    return id < 0 ? 0 : id;
}

void show(const Record &record, bool json) { json ? printJson(record) : printBlock(record, ""); }

CLI::Validator campaignName() {
    return CLI::Validator(
        [](std::string &name) -> std::string {
            bool fits = !name.empty() && name.size() <= 64 &&
                        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                               "0123456789._-") == std::string::npos;
            return fits ? "" : "a campaign name is 1 to 64 letters, digits, '.', '_' or '-'";
        },
        "", "");
}

Command addInit(CLI::App &group) {
    CLI::App *app = group.add_subcommand(
        "init", "create the campaign tables, or upgrade them to this quilvo's version");
    auto args = std::make_shared<DatabaseArgs>();
    addDatabaseOptions(*app, *args);
    app->add_flag("--json", args->json, "print one JSON object instead of text");
    return {app, [args] {
                PgConnection db;
                if (int status = openDatabase(*args, db, false); status != kExitOk) return status;
                std::string why;
                int previous = initSchema(db, why);
                if (previous < 0) {
                    std::cerr << "quilvo: " << why << std::endl;
                    return kExitFailed;
                }
                show({{"version", kSchemaVersion}, {"previous", previous}}, args->json);
                return kExitOk;
            }};
}

struct LoadArgs : DatabaseArgs {
    std::string name, file;
};

int load(const LoadArgs &args) {
    std::string why;
    std::optional<BatchFile> file = readBatchFile(args.file, why);
    if (!file) return reportUsageError(why);
    for (const MalformedRow &bad : file->malformed) {
        std::cerr << "quilvo: line " << bad.line << " skipped: " << bad.why << "\n";
    }
    PgConnection db;
    if (int status = openDatabase(args, db); status != kExitOk) return status;
    LoadSummary summary;
    if (!loadCampaign(db, args.name, *file, summary, why)) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    show({{"campaign", args.name},
          {"rows", file->rows.size()},
          {"added", summary.added},
          {"known", summary.known},
          {"malformed", file->malformed.size()}},
         args.json);
    return file->malformed.empty() ? kExitOk : kExitFailed;
}

Command addLoad(CLI::App &group) {
    CLI::App *app = group.add_subcommand(
        "load", "add the rows of a CSV file of the batch format to campaign NAME (made if new); "
                "rows it holds already are not added again");
    auto args = std::make_shared<LoadArgs>();
    app->add_option("NAME", args->name, "the campaign")->required()->check(campaignName());
    app->add_option("FILE", args->file, "CSV: a header row, then to,templateId,data...")
        ->required();
    addDatabaseOptions(*app, *args);
    app->add_flag("--json", args->json, "print one JSON object instead of text");
    return {app, [args] { return load(*args); }};
}

struct RunArgs : DatabaseArgs {
    std::string name;
    WorkerOptions worker;
    ServerSettings server;
    RunSettings run;
};

Record runRecord(const RunArgs &args, const WorkerSummary &s, int code) {
    const double perSecond = s.seconds > 0 ? s.sent() / s.seconds : 0;
    return {{"code", code},
            {"campaign", args.name},
            {"worker", s.worker},
            {"accepted", s.accepted},
            {"failed", s.failed},
            {"unknown", s.unknown},
            {"returned", s.returned},
            {"unwritten", s.unwritten},
            {"stopped", s.stopped},
            {"gaveUp", s.gaveUp},
            {"seconds", std::round(s.seconds * 100) / 100},
            {"perSecond", std::round(perSecond * 10) / 10},
            {"roundTrips", s.roundTrips},
            {"roundTripsPerMessage",
             s.sent() > 0 ? std::round(100.0 * s.roundTrips / s.sent()) / 100 : 0.0}};
}

int run(RunArgs &args) {
    StopRequest stop;  // before any other thread
    PgConnection db;
    if (int status = openDatabase(args, db); status != kExitOk) return status;
    const long long campaign = findCampaign(db, args.name);
    if (campaign == 0) return kExitFailed;
    std::string why;
    ServerSettings settings = args.server;
    if (!applyProfile(settings, why)) return reportUsageError(why);
    ClientSession session(settings, args.run, true);
    if (int status = session.open(); status != kExitOk) return status;
    setKeepAlive(kKeepAliveSeconds);
    WorkerSummary summary;
    if (!runWorker(*databaseTarget(args.db, why), campaign, args.worker, stop, summary, why)) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    CampaignTotals totals;
    const bool counted = (db.connected() || db.connect(*databaseTarget(args.db, why), why)) &&
                         readTotals(db, campaign, totals, why);
    const bool complete = counted && totals.accepted == totals.rows();
    const int code = !summary.gaveUp && complete ? kExitOk : kExitFailed;
    Record record = runRecord(args, summary, code);
    if (counted) record["totals"] = totalsRecord(totals);
    show(record, args.run.json);
    if (counted && totals.unknown > 0) {
        std::cerr << "quilvo: " << totals.unknown
                  << " rows are unknown (they may have reached their recipients): quilvo campaign "
                     "report lists them; run --resend-unknown sends them again"
                  << std::endl;
    }
    return code;
}

Command addRun(CLI::App &group) {
    CLI::App *app = group.add_subcommand(
        "run", "send campaign NAME's rows; run it on as many machines as you like at once");
    auto args = std::make_shared<RunArgs>();
    app->add_option("NAME", args->name, "the campaign")->required()->check(campaignName());
    addDatabaseOptions(*app, *args);
    app->add_option("--concurrency", args->worker.concurrency,
                    "rows in flight at once in this worker, 1 to 64 (default 4)")
        ->check(wholeNumber(1, kMostConcurrency));
    app->add_option("--group", args->worker.group,
                    "rows claimed at a time, 1 to 1000 (default 4 x --concurrency); the rows a "
                    "worker holds when it dies, at most about twice this plus --concurrency, "
                    "become unknown")
        ->check(wholeNumber(1, 1000));
    app->add_option("--rate", args->worker.queue.rate,
                    "at most this many rows a second for the whole campaign, every worker on "
                    "every machine together, 0.001 to 1000000; kept in the database (default: "
                    "the last given, else no limit)")
        ->check(numberBetween(kLeastRate, kMostRate));
    app->add_flag("--resend-unknown", args->worker.queue.resendUnknown,
                  "send again the rows that are unknown (they may have been accepted)");
    app->add_option("--lease", args->worker.queue.leaseSeconds,
                    "seconds a claimed row stays this worker's without word from it; after that "
                    "another worker marks it unknown, 2 to 3600 (default 60)")
        ->check(wholeNumber(2, 3600));
    app->add_option("--db-wait", args->worker.databaseWaitSeconds,
                    "seconds the database may stay away before the worker gives up, 1 to 86400 "
                    "(default 60)")
        ->check(wholeNumber(1, 86400));
    addServerOptions(*app, args->server);
    addRunOptions(*app, args->run);
    return {app, [args] { return run(*args); }};
}

struct StatusArgs : DatabaseArgs {
    std::string name;
    bool watch = false;
};

// The terminal's columns, less one so the line never wraps.
int terminalWidth() {
    winsize size{};
    const bool known = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1;
    return known ? size.ws_col - 1 : kPlainWidth;
}

int watch(PgConnection &db, long long campaign, bool terminal) {
    StopRequest stop;
    std::string why;
    for (;;) {
        CampaignTotals totals;
        if (!readTotals(db, campaign, totals, why)) {
            std::cerr << (terminal ? "\n" : "") << "quilvo: " << why << std::endl;
            return kExitFailed;
        }
        std::cerr << (terminal ? "\r\033[K" : "") << totalsLine(totals, terminal ? terminalWidth() : kPlainWidth)
                  << (terminal ? "" : "\n") << std::flush;
        if (totals.left() == 0 || stop.requested()) break;
        std::this_thread::sleep_for(kWatchPeriod);
    }
    if (terminal) std::cerr << std::endl;
    return kExitOk;
}

int status(const StatusArgs &args) {
    PgConnection db;
    if (int status = openDatabase(args, db); status != kExitOk) return status;
    const long long campaign = findCampaign(db, args.name);
    if (campaign == 0) return kExitFailed;
    if (args.watch) return watch(db, campaign, isatty(STDERR_FILENO) == 1);
    CampaignTotals totals;
    std::string why;
    if (!readTotals(db, campaign, totals, why)) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    Record record = {{"campaign", args.name}};
    record.update(totalsRecord(totals));
    show(record, args.json);
    return kExitOk;
}

Command addStatus(CLI::App &group) {
    CLI::App *app = group.add_subcommand(
        "status", "campaign NAME's rows per state, its rate now, its workers and the time left");
    auto args = std::make_shared<StatusArgs>();
    app->add_option("NAME", args->name, "the campaign")->required()->check(campaignName());
    addDatabaseOptions(*app, *args);
    app->add_flag("--json", args->json, "print one JSON object instead of text");
    app->add_flag("--watch", args->watch,
                  "follow it on stderr until no row is left: a live bar on a terminal, a line a "
                  "second otherwise")
        ->excludes("--json");
    return {app, [args] { return status(*args); }};
}

struct ReportArgs : DatabaseArgs {
    std::string name, out;
};

int report(const ReportArgs &args) {
    PgConnection db;
    if (int status = openDatabase(args, db); status != kExitOk) return status;
    const long long campaign = findCampaign(db, args.name);
    if (campaign == 0) return kExitFailed;
    std::ofstream file;
    if (!args.out.empty()) {
        file.open(args.out, std::ios::binary | std::ios::trunc);
        if (!file) return reportUsageError("cannot write " + args.out);
    }
    std::string why;
    if (writeReport(db, campaign, args.out.empty() ? std::cout : file, why)) return kExitOk;
    std::cerr << "quilvo: " << why << std::endl;
    return kExitFailed;
}

Command addReport(CLI::App &group) {
    CLI::App *app = group.add_subcommand(
        "report", "one CSV line per row of campaign NAME: line, to, templateId, state, code, "
                  "messageId, error");
    auto args = std::make_shared<ReportArgs>();
    app->add_option("NAME", args->name, "the campaign")->required()->check(campaignName());
    addDatabaseOptions(*app, *args);
    app->add_option("--out", args->out, "write it to this file (default: standard output)");
    return {app, [args] { return report(*args); }};
}

}  // namespace

std::vector<Command> addCampaignCommands(CLI::App &root) {
    CLI::App *group = root.add_subcommand(
        "campaign", "one send list in PostgreSQL, sent by workers on many machines at once");
    group->require_subcommand(1);
    group->footer(kFooter);
    return {addInit(*group), addLoad(*group), addRun(*group), addStatus(*group),
            addReport(*group)};
}

}  // namespace quilvo_cli
