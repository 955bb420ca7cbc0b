#include "SandboxFlags.h"

#include "console/ConsoleToken.h"

namespace quilvo_sim {

void addSandboxOptions(CLI::App &app, SandboxArgs &args) {
    addFaultOptions(app, args.faults);
    app.add_flag("--console", args.console, "serve the web console on its own port");
    app.add_option("--console-host", args.consoleHost,
                   "address the console binds (other than 127.0.0.1 it is reachable from other "
                   "hosts)");
    app.add_option("--console-allow-host", args.consoleAllowedHosts,
                   "a host name the console also answers to (repeatable); others are refused");
    app.add_option("--console-port", args.consolePort, "console port, 0 for any free one")
        ->check(CLI::Range(0, 65535));
    app.add_option("--console-token-file", args.consoleTokenFile,
                   std::string("file whose first line is the token that lets the console change "
                               "faults (or set ") +
                       kConsoleTokenVariable + "); without one the console is read-only");
    app.add_option("--callback-delay-ms", args.callbacks.delayMs,
                   "wait from a call to the post of its outcome to respUrl")
        ->check(CLI::Range(0, 600000));
    app.add_flag("--callback-any-host", args.callbacks.anyHost,
                 "post call outcomes to any http:// host, not only to loopback ones");
}

std::optional<SandboxSettings> collectSandboxSettings(const SandboxArgs &args, std::string &why) {
    SandboxSettings settings;
    std::optional<FaultPlan> plan = collectFaultPlan(args.faults, why);
    if (!plan) return std::nullopt;
    settings.faults = *plan;
    settings.console.enabled = args.console;
    settings.console.host = args.consoleHost;
    settings.console.allowedHosts = args.consoleAllowedHosts;
    settings.console.port = args.consolePort;
    if (args.console) {
        std::optional<std::string> token = readConsoleToken(args.consoleTokenFile, why);
        if (!token) return std::nullopt;
        settings.console.token = *token;
    }
    settings.callbacks = args.callbacks;
    return settings;
}

}  // namespace quilvo_sim
