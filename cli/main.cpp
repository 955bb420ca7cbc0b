// quilvo: the library's operations from the command line, one sub-command each.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "Command.h"
#include "campaign/DatabaseTarget.h"
#include "OperationEntries.h"
#include "Output.h"
#include "QuilvoRestSDK.h"

namespace {

// Adjacent literals join into one string, and the line breaks in the help are just the \n written
// here.
constexpr char kFooter[] =
    "Environment: QUILVO_SERVER, QUILVO_PORT, QUILVO_ACCOUNT_SID, QUILVO_APP_ID, QUILVO_CA_FILE\n"
    "and QUILVO_PROFILE stand in for the flags of the same names; https_proxy, http_proxy,\n"
    "all_proxy and no_proxy choose the proxy as curl does. The account token is never a flag\n"
    "(argv is visible to other users): set QUILVO_ACCOUNT_TOKEN, pass --token-file PATH, or keep\n"
    "it in a profile (quilvo config set NAME --token-stdin). Flags and environment override the\n"
    "profile. With no server and no account the sandbox answers: an embedded simulator that\n"
    "keeps its state in $XDG_STATE_HOME/quilvo/sandbox (quilvo sandbox info|reset|serve).\n"
    "The library's log goes to a folder per run under $XDG_STATE_HOME/quilvo/log (else\n"
    "~/.local/state/quilvo/log; the newest 20 runs kept), or --log-dir DIR. Exit status: 0\n"
    "success, 1 the library or the platform failed (its code, meaning and detail are on stderr\n"
    "and in the JSON), 2 a usage error.";

// Handed to the parser as a callback, so the library is asked for its version only when the flag
// is used.
std::string versionText() {
    return std::string("quilvo ") + QUILVO_CLI_VERSION + "\nlibQuilvoRestSDK " + libraryVersion();
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string &text, const std::string &prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Refused before parsing: the parser's own message would repeat the token.
bool isTokenFlag(const std::string &arg) {
    // Matches the bare flag or the flag followed by "=". "--token=abc" is refused, while
    // "--token-file" passes because a "-" follows the name.
    for (const char *flag : {"--token", "--account-token"}) {
        if (arg == flag || startsWith(arg, std::string(flag) + "=")) return true;
    }
    return false;
}

// Starts at 1 to skip the program name, and looks at every argument wherever it stands, before or
// after a sub-command.
bool tokenOnCommandLine(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (isTokenFlag(argv[i])) return true;
    }
    return false;
}

std::string namesOf(const std::vector<const CLI::App *> &commands) {
    std::string names;
    for (const CLI::App *command : commands) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

// Without this the parser only says that a sub-command is required, or that
// an argument was not expected; the message names the command at fault.
std::string unknownCommand(const CLI::App &app, int argc, char **argv) {
    const CLI::App *current = &app;
    std::string path = "quilvo";
    // Walks down the command tree one word at a time and stops at the first option, since what
    // follows may be an option's value. For "quilvo sandbox foo", "sandbox" matches and becomes
    // current, then "foo" matches nothing and the message lists the sandbox commands.
    for (int i = 1; i < argc && argv[i][0] != '-'; ++i) {
        // The empty filter asks for all registered sub-commands; without an argument CLI11 returns
        // those already parsed, and nothing has been parsed yet.
        std::vector<const CLI::App *> commands = current->get_subcommands({});
        // A command with no sub-commands takes the remaining words as its own arguments, so they
        // are not judged here.
        if (commands.empty()) return "";
        const CLI::App *next = nullptr;
        for (const CLI::App *command : commands) {
            if (command->get_name() == argv[i]) next = command;
        }
        if (next == nullptr) {
            return "unknown command \"" + path + " " + argv[i] + "\"; the commands of " + path +
                   " are " + namesOf(commands);
        }
        current = next;
        path += std::string(" ") + argv[i];
    }
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    // Every file the tool or the library makes is the user's alone: logs,
    // journals, the sandbox's keys.
    ::umask(077);
    if (tokenOnCommandLine(argc, argv)) {
        return quilvo_cli::reportUsageError(
            "the account token is never taken from the command line (argv is visible to other "
            "users): set QUILVO_ACCOUNT_TOKEN or pass --token-file PATH");
    }
    // Runs before the parser exists, like the token check above, so the parser cannot echo the
    // value in a message of its own. An empty string means there is nothing to refuse.
    if (std::string refused = quilvo_cli::databasePasswordInArguments(argc, argv);
        !refused.empty()) {
        return quilvo_cli::reportUsageError(refused);
    }
    CLI::App app{"quilvo: the platform's REST operations from the command line", "quilvo"};
    app.footer(kFooter);
    app.failure_message([](const CLI::App *, const CLI::Error &error) {
        return quilvo_cli::usageText(error.what());
    });
    app.set_version_flag("--version", versionText, "print the versions of quilvo and the library");
    // Exactly one top-level sub-command is required; none, or a second one, is a parse error.
    app.require_subcommand(1);
    std::vector<quilvo_cli::Command> commands;
    for (const quilvo_cli::OperationEntry &entry : quilvo_cli::operationEntries()) {
        commands.push_back(quilvo_cli::addOperationCommand(app, entry));
    }
    commands.push_back(quilvo_cli::addDemoCommand(app));
    commands.push_back(quilvo_cli::addSimCommand(app));
    // The braced list works because the three functions share one type; a function with another
    // signature has to be called separately, as the two above are.
    for (auto add : {quilvo_cli::addSandboxCommands, quilvo_cli::addConfigCommands,
                     quilvo_cli::addCampaignCommands}) {
        for (quilvo_cli::Command &command : add(app)) commands.push_back(std::move(command));
    }
    // Has to follow the registrations, because it searches the commands added to app, and precede
    // the parse, whose own error would end the run first.
    if (std::string unknown = unknownCommand(app, argc, argv); !unknown.empty()) {
        return quilvo_cli::reportUsageError(unknown);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 also throws for --help and --version. exit prints the fitting text and returns 0
        // for those two; its other codes all become kExitUsage.
        return app.exit(e) == 0 ? quilvo_cli::kExitOk : quilvo_cli::kExitUsage;
    }
    // Commands run only after the whole line has parsed, so a bad option cannot leave one half
    // done. The first parsed entry in registration order runs, and its return value becomes the
    // exit status.
    for (const auto &command : commands) {
        if (command.app->parsed()) return command.run();
    }
    return quilvo_cli::kExitUsage;
}
