// The plan in force, shared by the request threads, the console and the
// host. Each rule draws from a random stream of its own, seeded from the
// plan's seed and the rule's place, so with a fixed seed the same sequence
// of requests to an operation meets the same faults, whatever other
// operations are called in between.
#pragma once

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

    // Replaces the plan and restarts its random streams.
    void setPlan(FaultPlan plan);
    FaultPlan plan() const;

    // The fault for one request to `operation`, if any.
    std::optional<FaultRule> draw(const std::string &operation);

private:
    mutable std::mutex m_mutex;
    FaultPlan m_plan;
    std::vector<std::mt19937_64> m_streams;  // one per rule
};

}  // namespace quilvo_sim
