/*
 * Holds the fault plan and decides, request by request, which rule strikes. setPlan pairs every
 * rule with a generator at the same index and swaps both in under m_mutex; draw walks the two
 * together under the same lock, so it cannot meet a new plan with old streams.
 */
#include "FaultInjector.h"

namespace quilvo_sim {
namespace {

std::uint64_t freshSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

bool matches(const FaultRule &rule, const std::string &operation) {
    return rule.operation == "*" || rule.operation == operation;
}

}  // namespace

FaultInjector::FaultInjector(FaultPlan plan) { setPlan(std::move(plan)); }

void FaultInjector::setPlan(FaultPlan plan) {
    std::uint64_t seed = plan.seed ? *plan.seed : freshSeed();
    std::vector<std::mt19937_64> streams;
    for (size_t i = 0; i < plan.rules.size(); ++i) {
        // Seed 7 gives rule 0 the words 7, 0, 0 and rule 1 the words 7, 0, 1, so their streams
        // differ.
        std::seed_seq sequence{static_cast<std::uint32_t>(seed),
                               static_cast<std::uint32_t>(seed >> 32),
                               static_cast<std::uint32_t>(i)};
        streams.emplace_back(sequence);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plan = std::move(plan);
    m_streams = std::move(streams);
}

FaultPlan FaultInjector::plan() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plan;
}

std::optional<FaultRule> FaultInjector::draw(const std::string &operation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_plan.rules.size(); ++i) {
        const FaultRule &rule = m_plan.rules[i];
        if (!matches(rule, operation)) continue;
        // The roll is at least 0 and below 1, so share 1 takes every match that gets here and
        // share 0 none.
        double roll = std::uniform_real_distribution<double>(0.0, 1.0)(m_streams[i]);
        if (roll < rule.share) return rule;
    }
    return std::nullopt;
}

}  // namespace quilvo_sim
