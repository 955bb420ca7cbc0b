// One sub-command per operation. An operation brings only its arguments and
// the export it calls; finding the server, configuring the library and
// printing the result are common to all.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Command.h"
#include "Output.h"
#include "QuilvoRestSDK.h"

namespace quilvo_cli {

// The export's return value is the result: a failed argument check leaves
// the record untouched, its statusCode still 0, so the record's code is
// replaced by what the export returned.
// Made on the calling thread right after the export, so errorDetail() is
// the call's own.
struct OperationResult {
    OperationResult(std::string name, int returned, Record shown)
        : call(std::move(name)),
          record(std::move(shown)),
          detail(returned == QUILVO_OK ? "" : errorDetail()) {
        record["code"] = returned;
    }
    std::string call;  // the export's name
    Record record;
    std::string detail;
};

// An argument that comes from standard input and is missing there: the run
// ends as a usage error before anything is configured or sent.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Input that was given but cannot be used (a batch file that is no batch, a
// journal in use): the run ends as a failure before anything is sent.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The parsed arguments at work: first whatever comes from standard input
// (input stands for it), then the export.
struct OperationCall {
    std::function<void(std::istream &input)> readInput;
    std::function<OperationResult()> run;
    // For a sub-command that may make many calls instead (sms --batch): the
    // exit status once it has, or nullopt for the single call of run.
    std::function<std::optional<int>(bool json)> runMany;
};

struct OperationEntry {
    const char *group;  // the parent sub-command, or nullptr
    const char *name;
    const char *help;
    bool needsAppId;
    // Adds the arguments to app; the call reads them once app is parsed.
    std::function<OperationCall(CLI::App &app)> bind;
};

// An entry from an arguments struct, a function that declares them, one
// that calls the export with them, for an operation with a secret argument
// one that reads it from standard input, and for one that can make many
// calls one that makes them.
template <class Args>
OperationEntry operationEntry(const char *group, const char *name, const char *help,
                              bool needsAppId, void (*declare)(CLI::App &, Args &),
                              OperationResult (*call)(const Args &),
                              void (*readInput)(Args &, std::istream &) = nullptr,
                              std::optional<int> (*runMany)(Args &, bool json) = nullptr) {
    auto bind = [declare, call, readInput, runMany](CLI::App &app) -> OperationCall {
        auto args = std::make_shared<Args>();
        declare(app, *args);
        OperationCall bound{[args, readInput](std::istream &input) {
                                if (readInput) readInput(*args, input);
                            },
                            [args, call] { return call(*args); }, nullptr};
        if (runMany) bound.runMany = [args, runMany](bool json) { return runMany(*args, json); };
        return bound;
    };
    return {group, name, help, needsAppId, bind};
}

// Every operation's sub-command, in the order --help lists them.
const std::vector<OperationEntry> &operationEntries();

// The sub-command of entry below root (or below its group), without the
// server and run options.
CLI::App *addOperationApp(CLI::App &root, const OperationEntry &entry);
// The full sub-command: server and run options, then session, call, report.
Command addOperationCommand(CLI::App &root, const OperationEntry &entry);

// Adds an option whose absence the export sees as a null pointer.
void addOptionalText(CLI::App &app, const std::string &name, std::optional<std::string> &target,
                     const std::string &help);
inline const char *textOrNull(const std::optional<std::string> &text) {
    return text ? text->c_str() : nullptr;
}

}  // namespace quilvo_cli
