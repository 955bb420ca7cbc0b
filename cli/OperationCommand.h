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
#include <vector>

#include "Command.h"
#include "Output.h"

namespace quilvo_cli {

struct OperationResult {
    std::string call;  // the export's name
    Record record;
};

// A call's arguments the parser could not check, found when it runs (before
// the export is called): the run then ends as a usage error.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs the export with the parsed arguments; input stands for standard input.
using OperationCall = std::function<OperationResult(std::istream &input)>;

struct OperationEntry {
    const char *group;  // the parent sub-command, or nullptr
    const char *name;
    const char *help;
    bool needsAppId;
    // Adds the arguments to app; the call reads them once app is parsed.
    std::function<OperationCall(CLI::App &app)> bind;
};

// An entry from an arguments struct, a function that declares them and one
// that calls the export with them.
template <class Args>
OperationEntry operationEntry(const char *group, const char *name, const char *help,
                              bool needsAppId, void (*declare)(CLI::App &, Args &),
                              OperationResult (*call)(const Args &, std::istream &)) {
    auto bind = [declare, call](CLI::App &app) -> OperationCall {
        auto args = std::make_shared<Args>();
        declare(app, *args);
        return [args, call](std::istream &input) { return call(*args, input); };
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
