#include "OperationCommand.h"

#include <iostream>

#include "ClientSession.h"
#include "Profiles.h"
#include "Settings.h"

namespace quilvo_cli {
namespace {

struct Group {
    const char *name;
    const char *help;
};

const Group kGroups[] = {
    {"subaccount", "the application's sub-accounts: create one, list them, or get one by name"},
};

CLI::App *groupApp(CLI::App &root, const char *name) {
    // The empty filter makes CLI11 return the declared sub-commands; without an argument it would
    // return the parsed ones. Entries that share a group thus land under one parent.
    for (CLI::App *existing : root.get_subcommands({})) {
        if (existing->get_name() == name) return existing;
    }
    for (const Group &group : kGroups) {
        if (std::string(group.name) == name) {
            CLI::App *app = root.add_subcommand(group.name, group.help);
            // The group does nothing itself, so exactly one sub-command must follow it.
            app->require_subcommand(1);
            return app;
        }
    }
    // Reached when an entry names a group that kGroups lacks: a new group needs a line there
    // first.
    throw std::logic_error(std::string("no sub-command group ") + name);
}

int runOperation(const ServerSettings &server, const RunSettings &run, bool needsAppId,
                 const OperationCall &call) {
    try {
        call.readInput(std::cin);
    } catch (const UsageError &error) {
        return reportUsageError(error.what());
    } catch (const InputError &error) {
        return reportInputError(error.what());
    }
    ServerSettings settings = server;
    std::string why;
    if (!applyProfile(settings, why)) return reportUsageError(why);
    ClientSession session(settings, run, needsAppId);
    if (int status = session.open(); status != kExitOk) return status;
    if (call.runMany) {
        if (std::optional<int> status = call.runMany(run.json)) return *status;
    }
    OperationResult result = call.run();
    return reportResult(result.call, result.record, result.detail, run.json);
}

}  // namespace

CLI::App *addOperationApp(CLI::App &root, const OperationEntry &entry) {
    CLI::App *parent = entry.group ? groupApp(root, entry.group) : &root;
    return parent->add_subcommand(entry.name, entry.help);
}

Command addOperationCommand(CLI::App &root, const OperationEntry &entry) {
    CLI::App *app = addOperationApp(root, entry);
    // Shared pointers, since CLI11 writes to these objects during parsing and the returned closure
    // reads them after this function has ended.
    auto server = std::make_shared<ServerSettings>();
    auto run = std::make_shared<RunSettings>();
    OperationCall call = entry.bind(*app);
    addServerOptions(*app, *server);
    addRunOptions(*app, *run);
    bool needsAppId = entry.needsAppId;
    return {app, [server, run, needsAppId, call] {
                return runOperation(*server, *run, needsAppId, call);
            }};
}

void addOptionalText(CLI::App &app, const std::string &name, std::optional<std::string> &target,
                     const std::string &help) {
    // The callback runs when the option is given, so target otherwise stays nullopt. It holds
    // target by reference, which must live until parsing is done.
    app.add_option_function<std::string>(
        name, [&target](const std::string &text) { target = text; }, help);
}

}  // namespace quilvo_cli
