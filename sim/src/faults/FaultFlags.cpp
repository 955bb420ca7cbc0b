/*
 * Turns command-line fault options into one FaultPlan. addFaultOptions ties the options to the
 * fields of a FaultArgs, which CLI11 fills during its parse, so collectFaultPlan has to run after
 * that. It takes the JSON file's plan first, if one is named, then appends a rule for each --fault
 * text; the first bad file or rule ends it with nullopt and a reason in why.
 */
#include "FaultFlags.h"

#include <fstream>
#include <sstream>

#include "FaultPlanJson.h"

namespace quilvo_sim {
namespace {

std::optional<FaultPlan> planFromFile(const std::string &path, std::string &why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read --faults " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<FaultPlan> plan = faultPlanFromText(text.str(), why);
    if (!plan) why = "--faults " + path + ": " + why;
    return plan;
}

}  // namespace

void addFaultOptions(CLI::App &app, FaultArgs &args) {
    app.add_option("--fault", args.rules,
                   "OPERATION:KIND[=VALUE][@SHARE], KIND one of code, status, delay, reset, cut, "
                   "chunked, drip; OPERATION * for all (repeatable)");
    app.add_option("--faults", args.file, "a JSON file of fault rules");
    app.add_option("--seed", args.seed, "seed of the fault draws, for a repeatable run");
}

std::optional<FaultPlan> collectFaultPlan(const FaultArgs &args, std::string &why) {
    FaultPlan plan;
    if (!args.file.empty()) {
        std::optional<FaultPlan> fromFile = planFromFile(args.file, why);
        if (!fromFile) return std::nullopt;
        plan = *fromFile;
    }
    for (const auto &text : args.rules) {
        std::optional<FaultRule> rule = parseFaultFlag(text, why);
        if (!rule) {
            why = "--fault " + text + ": " + why;
            return std::nullopt;
        }
        // Appended after the file's rules and so tried later: a file rule for * with share 1
        // leaves these no request.
        plan.rules.push_back(*rule);
    }
    if (args.seed) plan.seed = args.seed;
    return plan;
}

}  // namespace quilvo_sim
