// The fault flags of quilvo-sim and `quilvo sim`.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Fault.h"

namespace quilvo_sim {

struct FaultArgs {
    std::vector<std::string> rules;  // OPERATION:KIND[=VALUE][@SHARE] each
    std::string file;                // a JSON plan
    std::optional<std::uint64_t> seed;
};

// Adds --fault, --faults and --seed.
void addFaultOptions(CLI::App &app, FaultArgs &args);

// The file's rules, then the flags'; --seed wins over the file's seed.
std::optional<FaultPlan> collectFaultPlan(const FaultArgs &args, std::string &why);

}  // namespace quilvo_sim
