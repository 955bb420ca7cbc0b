// quilvo demo: every operation against the embedded simulator, each as the
// command line that would run it, then what the simulator received.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

#include "ClientSession.h"
#include "Command.h"
#include "DemoConsole.h"
#include "OperationEntries.h"
#include "SimReport.h"

namespace quilvo_cli {
namespace {

struct DemoStep {
    // The words after the program's name, one entry per argument and without shell quoting.
    std::vector<std::string> args;
    std::string input;  // standard input of the step, such as a verification code
};

// Realistic arguments, Chinese texts included; the code page is UTF-8, so
// they go as they stand.
const DemoStep kSteps[] = {
    {{"account"}, ""},
    {{"subaccount", "create", "华东销售部"}, ""},
    {{"subaccount", "list", "--count", "10"}, ""},
    {{"subaccount", "get", "华东销售部"}, ""},
    {{"bills", "20261220", "--keywords", "短信"}, ""},
    {{"sms", "13800138000", "1", "验证码428913", "5分钟内有效"}, ""},
    {{"call", "13800138000", "--text", "您好，您的快递已到达小区门口，请及时领取。", "--times", "2",
      "--display-num", "4008001234", "--user-data", "订单-1024"},
     ""},
    {{"verify", "13800138000", "-", "--times", "2", "--lang", "zh", "--max-call-time", "60"},
     "428913"},
    {{"ivr", "13800138000", "--userdata", "订单-1024", "--record", "--disnumber", "4008001234"},
     ""},
};

// Builds the text shown to the user; the step itself runs from its argument list, not from this
// line. The verification step, for instance, starts as "echo 428913 | quilvo verify 13800138000
// -".
std::string commandLine(const DemoStep &step) {
    std::string line = step.input.empty() ? "" : "echo " + step.input + " | ";
    line += "quilvo";
    for (const std::string &arg : step.args) {
        // An empty argument or one with a blank, quote or shell character gets single quotes, so
        // "a b" is shown as 'a b' and 10 stays bare.
        bool plain = !arg.empty() && arg.find_first_of(" \t'\"|&;") == std::string::npos;
        line += " " + (plain ? arg : "'" + arg + "'");
    }
    return line;
}

// Parses the step with the very sub-commands of the tool and runs its call
// in the session that is already open.
OperationResult runStep(const DemoStep &step) {
    // A new parser for each step, so options set by one step cannot carry over into the next.
    CLI::App root;
    std::vector<std::pair<CLI::App *, OperationCall>> bound;
    for (const OperationEntry &entry : operationEntries()) {
        CLI::App *app = addOperationApp(root, entry);
        bound.emplace_back(app, entry.bind(*app));
    }
    // CLI11 takes a vector of arguments from its back, so the order is turned round: "bills",
    // "20261220" is passed as "20261220", "bills".
    std::vector<std::string> reversed(step.args.rbegin(), step.args.rend());
    root.parse(reversed);
    for (const auto &[app, call] : bound) {
        // Every operation was registered, but only the one named in the step has been parsed.
        if (!app->parsed()) continue;
        std::istringstream input(step.input);
        // The step's text stands in for standard input and has to be read before the call runs.
        call.readInput(input);
        return call.run();
    }
    // Arguments CLI11 rejects throw from parse() already; this covers a step that parses without
    // choosing an operation.
    throw std::logic_error("no demo sub-command " + step.args.front());
}

Record callsRecord(const std::vector<Call> &calls) {
    Record list = Record::array();
    for (const Call &call : calls) list.push_back({{"call", call.shown}, {"code", call.code}});
    return list;
}

void printIntroduction(const ClientSession &session) {
    // Needs a session whose open() succeeded with the embedded simulator, or sim() would be null
    // here.
    Connection sim = session.sim()->connection();
    std::cout << "quilvo demo: every operation of the library against the embedded simulator\n"
              << "The simulator listens at " << sim.address << ":" << sim.port
              << " over TLS with a CA made for this run\n(" << sim.caFile
              << "), a throwaway account " << sim.accountSid
              << " and a random token (not shown).\nThe library was configured through its "
                 "exports:\n";
    for (const Call &call : session.calls()) {
        std::cout << "  " << call.shown << " -> " << call.code << "\n";
    }
}

void printReceived(const ClientSession &session) {
    std::cout << "\nWhat the simulator received:\n";
    printBlock(simulatorRecord(*session.sim()), "  ");
}

void noteIgnoredEnvironment() {
    for (const char *name : {"QUILVO_SERVER", "QUILVO_ACCOUNT_SID", "QUILVO_ACCOUNT_TOKEN"}) {
        // Presence is enough, even with an empty value. The return below ends the search at the
        // first variable found, so the note appears at most once.
        if (std::getenv(name) != nullptr) {
            std::cerr << "quilvo demo: " << name
                      << " and the other server settings are not used: the demo brings its own "
                         "simulator"
                      << std::endl;
            return;
        }
    }
}

int runDemo(const RunSettings &run, DemoConsole &console) {
    noteIgnoredEnvironment();
    // Empty server settings make open() take the embedded path whatever the environment holds. The
    // session stays in scope to the end of the function, so the steps, the report and the console
    // all use one simulator.
    ClientSession session(ServerSettings{}, run, true, Embedded::kThrowaway);
    if (int status = session.open(); status != kExitOk) return status;
    if (!run.json) printIntroduction(session);
    Record results = Record::array();
    int succeeded = 0;
    for (const DemoStep &step : kSteps) {
        OperationResult result = runStep(step);
        if (!run.json) {
            // Printed after the step has run, so a step that throws shows no command line of its
            // own.
            std::cout << "\n$ " << commandLine(step) << "\n";
            printBlock(result.record, "  ");
        }
        // Called in both output modes, as the count decides the exit status. A failed step does
        // not stop the ones after it.
        if (checkResult(result.call, result.record, result.detail)) ++succeeded;
        Record shown = {{"command", commandLine(step)}, {"call", result.call}};
        // Merges the operation's fields into the same object; a field named "command" or "call"
        // would replace the one set above.
        shown.update(result.record);
        results.push_back(shown);
    }
    int total = static_cast<int>(std::size(kSteps));
    if (run.json) {
        // Nine steps with one failure give succeeded 8, operations 9 and code 1.
        printJson({{"code", succeeded == total ? 0 : 1},
                   {"succeeded", succeeded},
                   {"operations", total},
                   {"calls", callsRecord(session.calls())},
                   {"results", results},
                   {"received", simulatorRecord(*session.sim())},
                   {"log", logFilePath()}});
    } else {
        printReceived(session);
        std::cout << "\n"
                  << succeeded << " of " << total
                  << " operations succeeded. The library's log: " << logFilePath() << std::endl;
    }
    // Comes after the whole report, so the results are already printed while the console waits for
    // Ctrl-C.
    return console.keepOpen(session, succeeded == total ? kExitOk : kExitFailed, run.json);
}

}  // namespace

Command addDemoCommand(CLI::App &root) {
    // Shared with the callback below, which runs after this function has returned.
    auto run = std::make_shared<RunSettings>();
    CLI::App *app = root.add_subcommand(
        "demo", "run every operation against the embedded simulator and show what it received");
    app->footer(
        "The demo brings its own simulator with a throwaway account and CA: the server settings, "
        "profiles and the sandbox do not apply. Exit status: 0 when every operation succeeded, "
        "else 1.");
    addRunOptions(*app, *run);
    auto console = std::make_shared<DemoConsole>();
    console->addOption(*app);
    return {app, [run, console] {
                // The signals have to be prepared before runDemo(), because opening the session
                // there starts the simulator.
                console->prepare();
                return runDemo(*run, *console);
            }};
}

}  // namespace quilvo_cli
