// quilvo: the library's operations from the command line, one sub-command each.
#include <CLI/CLI.hpp>
#include <vector>

#include "Command.h"
#include "Output.h"

namespace {

constexpr char kFooter[] =
    "Environment: QUILVO_SERVER, QUILVO_PORT, QUILVO_ACCOUNT_SID, QUILVO_APP_ID, QUILVO_CA_FILE\n"
    "stand in for the flags of the same names. The account token is never a flag (argv is\n"
    "visible to other users): set QUILVO_ACCOUNT_TOKEN or pass --token-file PATH.\n"
    "Without a server the embedded simulator answers, with a throwaway account.\n"
    "The library writes its log (QuilvoRestSDK_N.log) into the current directory, or into\n"
    "--log-dir DIR. Exit status: 0 success, 1 the library or the platform failed (its code is\n"
    "on stderr and in the JSON), 2 a usage error.";

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"quilvo: the platform's REST operations from the command line"};
    app.footer(kFooter);
    app.require_subcommand(1);
    std::vector<quilvo_cli::Command> commands = {
        quilvo_cli::addAccountCommand(app),
        quilvo_cli::addDemoCommand(app),
        quilvo_cli::addSimCommand(app),
    };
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
