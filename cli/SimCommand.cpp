// quilvo sim: the simulator in the foreground, as quilvo-sim runs it.
#include <memory>

#include "Command.h"
#include "Program.h"

namespace quilvo_cli {

Command addSimCommand(CLI::App &root) {
    auto args = std::make_shared<quilvo_sim::ProgramArgs>();
    CLI::App *app = root.add_subcommand(
        "sim", "run the platform simulator until Ctrl-C or SIGTERM (TLS on 8883 by default)");
    app->footer("");  // the tool's settings and its sandbox do not apply to a simulator
    quilvo_sim::addProgramOptions(*app, *args);
    return {app, [args] { return quilvo_sim::runProgram(*args, "quilvo sim"); }};
}

}  // namespace quilvo_cli
