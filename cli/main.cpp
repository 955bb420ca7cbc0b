// quilvo: the library's operations from the command line, one sub-command each.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "Command.h"
#include "OperationEntries.h"
#include "Output.h"

namespace {

constexpr char kFooter[] =
    "Environment: QUILVO_SERVER, QUILVO_PORT, QUILVO_ACCOUNT_SID, QUILVO_APP_ID, QUILVO_CA_FILE\n"
    "stand in for the flags of the same names. The account token is never a flag (argv is\n"
    "visible to other users): set QUILVO_ACCOUNT_TOKEN or pass --token-file PATH.\n"
    "With no server and no account the embedded simulator answers, with a throwaway account;\n"
    "a server needs --account-sid and the token (and --app-id for all but account).\n"
    "The library writes its log (QuilvoRestSDK_1.log) into the current directory, or into\n"
    "--log-dir DIR. Exit status: 0 success, 1 the library or the platform failed (its code,\n"
    "message and meaning are on stderr and in the JSON), 2 a usage error.";

bool startsWith(const std::string &text, const std::string &prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Refused before parsing: the parser's own message would repeat the token.
bool isTokenFlag(const std::string &arg) {
    for (const char *flag : {"--token", "--account-token"}) {
        if (arg == flag || startsWith(arg, std::string(flag) + "=")) return true;
    }
    return false;
}

bool tokenOnCommandLine(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (isTokenFlag(argv[i])) return true;
    }
    return false;
}

// Without this the parser only says that a sub-command is required.
std::string unknownCommand(const CLI::App &app, int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') return "";
    std::string names;
    for (const CLI::App *command : app.get_subcommands({})) {
        if (command->get_name() == argv[1]) return "";
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return std::string("unknown command \"") + argv[1] + "\"; the commands are " + names;
}

}  // namespace

int main(int argc, char **argv) {
    if (tokenOnCommandLine(argc, argv)) {
        return quilvo_cli::reportUsageError(
            "the account token is never taken from the command line (argv is visible to other "
            "users): set QUILVO_ACCOUNT_TOKEN or pass --token-file PATH");
    }
    CLI::App app{"quilvo: the platform's REST operations from the command line", "quilvo"};
    app.footer(kFooter);
    app.failure_message([](const CLI::App *, const CLI::Error &error) {
        return quilvo_cli::usageText(error.what());
    });
    app.require_subcommand(1);
    std::vector<quilvo_cli::Command> commands;
    for (const quilvo_cli::OperationEntry &entry : quilvo_cli::operationEntries()) {
        commands.push_back(quilvo_cli::addOperationCommand(app, entry));
    }
    commands.push_back(quilvo_cli::addDemoCommand(app));
    commands.push_back(quilvo_cli::addSimCommand(app));
    for (quilvo_cli::Command &command : quilvo_cli::addSandboxCommands(app)) {
        commands.push_back(std::move(command));
    }
    if (std::string unknown = unknownCommand(app, argc, argv); !unknown.empty()) {
        return quilvo_cli::reportUsageError(unknown);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? quilvo_cli::kExitOk : quilvo_cli::kExitUsage;
    }
    for (const auto &command : commands) {
        if (command.app->parsed()) return command.run();
    }
    return quilvo_cli::kExitUsage;
}
