// A sub-command: where CLI11 parses it and what runs when it was chosen.
// Each lives in a source of its own; main() lists them.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace quilvo_cli {

struct Command {
    CLI::App *app;
    std::function<int()> run;  // returns the exit status
};

Command addAccountCommand(CLI::App &root);
Command addDemoCommand(CLI::App &root);
Command addSimCommand(CLI::App &root);

}  // namespace quilvo_cli
