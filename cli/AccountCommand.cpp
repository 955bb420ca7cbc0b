// quilvo account: the main account's state (queryAccountInfo).
#include <memory>

#include "ClientSession.h"
#include "Command.h"
#include "Records.h"

namespace quilvo_cli {
namespace {

struct AccountArgs {
    ServerSettings server;
    RunSettings run;
};

int runAccount(const AccountArgs &args) {
    ClientSession session(args.server, args.run);
    if (int status = session.open(); status != kExitOk) return status;
    AccountInfoResult result{};
    queryAccountInfo(&result);
    return reportResult("queryAccountInfo", accountRecord(result), session.json());
}

}  // namespace

Command addAccountCommand(CLI::App &root) {
    auto args = std::make_shared<AccountArgs>();
    CLI::App *app = root.add_subcommand("account",
                                        "the main account's name, dates, type, status "
                                        "and balance (queryAccountInfo)");
    addServerOptions(*app, args->server);
    addRunOptions(*app, args->run);
    return {app, [args] { return runAccount(*args); }};
}

}  // namespace quilvo_cli
