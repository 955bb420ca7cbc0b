// The plan in force, shared by the request threads, the console and the
// host. Each rule draws from a random stream of its own, seeded from the
// plan's seed and what the rule is (its operation, kind and value), so with
// a fixed seed the same sequence of requests to an operation meets the same
// faults, whatever other operations are called in between; a rule kept
// across an edit of the plan goes on drawing where it was.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Fault.h"

namespace quilvo_sim {

class FaultInjector {
public:
    explicit FaultInjector(FaultPlan plan = {});

    // Replaces the plan; rules it keeps (under the same seed) keep their streams.
    void setPlan(FaultPlan plan);
    FaultPlan plan() const;

    // The fault for one request to `operation`, if any.
    std::optional<FaultRule> draw(const std::string &operation);

private:
    mutable std::mutex m_mutex;
    FaultPlan m_plan;
    std::uint64_t m_seed = 0;
    std::map<std::string, std::mt19937_64> m_streams;  // one per distinct rule
};

}  // namespace quilvo_sim
