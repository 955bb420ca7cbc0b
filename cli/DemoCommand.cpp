// quilvo demo: the account query against the embedded simulator, retold
// call by call for a first-time reader.
#include <filesystem>
#include <iostream>
#include <memory>

#include "ClientSession.h"
#include "Command.h"
#include "DemoConsole.h"
#include "Records.h"

namespace quilvo_cli {
namespace {

constexpr char kOperation[] = "queryAccountInfo";

Record callsRecord(const std::vector<Call> &calls) {
    Record list = Record::array();
    for (const Call &call : calls) list.push_back({{"call", call.shown}, {"code", call.code}});
    return list;
}

Record requestsRecord(const std::vector<quilvo_sim::RecordedRequest> &requests) {
    Record list = Record::array();
    for (const auto &rec : requests) {
        list.push_back({{"method", rec.method},
                        {"path", rec.path},
                        {"httpStatus", rec.httpStatus},
                        {"statusCode", rec.statusCode}});
    }
    return list;
}

void printCourse(const ClientSession &session, int code) {
    Connection sim = session.sim()->connection();
    std::cout << "quilvo demo: the library's account query against the embedded simulator\n"
              << "1. Started the simulator at " << sim.address << ":" << sim.port
              << " over TLS with a CA made for this run\n"
              << "   (" << sim.caFile << "), a throwaway account " << sim.accountSid
              << " and a random token (not shown).\n"
              << "2. Configured the library through its exports:\n";
    for (const Call &call : session.calls()) {
        std::cout << "     " << call.shown << " -> " << call.code << "\n";
    }
    std::cout << "3. Called " << kOperation << "(&record) -> " << code << "; the simulator saw:\n";
    for (const auto &rec : session.sim()->requests()) {
        std::cout << "     " << rec.method << " " << rec.path << " -> HTTP " << rec.httpStatus
                  << (rec.statusCode.empty() ? "" : ", statusCode " + rec.statusCode) << "\n";
    }
    std::cout << "4. The record it filled:" << std::endl;
}

int runDemo(const RunSettings &run, DemoConsole &console) {
    ClientSession session(ServerSettings{}, run);
    if (int status = session.open(); status != kExitOk) return status;
    AccountInfoResult result{};
    int code = queryAccountInfo(&result);
    Record record = accountRecord(result);
    if (run.json) {
        record["calls"] = callsRecord(session.calls());
        record["requests"] = requestsRecord(session.sim()->requests());
        return console.keepOpen(session, reportResult(kOperation, record, true), true);
    }
    printCourse(session, code);
    int status = reportResult(kOperation, record, false);
    std::error_code ignored;
    std::cout << "The library's log: " << std::filesystem::current_path(ignored).string()
              << "/QuilvoRestSDK_1.log" << std::endl;
    return console.keepOpen(session, status, false);
}

}  // namespace

Command addDemoCommand(CLI::App &root) {
    auto run = std::make_shared<RunSettings>();
    CLI::App *app = root.add_subcommand(
        "demo", "start the embedded simulator, query the account on it and tell what happened");
    addRunOptions(*app, *run);
    auto console = std::make_shared<DemoConsole>();
    console->addOption(*app);
    return {app, [run, console] {
                console->prepare();
                return runDemo(*run, *console);
            }};
}

}  // namespace quilvo_cli
