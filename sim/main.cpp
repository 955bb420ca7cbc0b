// quilvo-sim: the platform simulator as a program of its own.
#include <CLI/CLI.hpp>

#include "Program.h"

int main(int argc, char **argv) {
    CLI::App app{"quilvo-sim: a local simulator of the platform's REST server"};
    quilvo_sim::ProgramArgs args;
    quilvo_sim::addProgramOptions(app, args);
    CLI11_PARSE(app, argc, argv);
    return quilvo_sim::runProgram(args, "quilvo-sim");
}
