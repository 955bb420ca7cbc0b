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

// What a rule is, whatever its place and share: an edit that moves it or
// changes its share leaves it the same rule.
std::string ruleKey(const FaultRule &rule) {
    std::string what =
        rule.kind == FaultKind::kPlatformCode ? rule.code : std::to_string(rule.value);
    return rule.operation + '\n' + faultKindName(rule.kind) + '\n' + what;
}

// FNV-1a: the same on every run and build, unlike std::hash.
std::uint64_t stableHash(const std::string &text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::mt19937_64 streamFor(std::uint64_t seed, const std::string &key) {
    std::uint64_t salt = stableHash(key);
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(salt),
                           static_cast<std::uint32_t>(salt >> 32)};
    return std::mt19937_64(sequence);
}

}  // namespace

FaultInjector::FaultInjector(FaultPlan plan) { setPlan(std::move(plan)); }

// A rule that stays in the plan under the same seed keeps drawing where it
// was: restarting its stream on every edit would replay its first draws.
void FaultInjector::setPlan(FaultPlan plan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool sameSeed = plan.seed && m_seed == *plan.seed && !m_streams.empty();
    m_seed = plan.seed ? *plan.seed : freshSeed();
    std::map<std::string, std::mt19937_64> kept;
    if (sameSeed) kept = std::move(m_streams);
    std::map<std::string, std::mt19937_64> streams;
    for (const FaultRule &rule : plan.rules) {
        std::string key = ruleKey(rule);
        if (streams.count(key) != 0) continue;
        auto found = kept.find(key);
        streams.emplace(key, found != kept.end() ? found->second : streamFor(m_seed, key));
    }
    m_plan = std::move(plan);
    m_streams = std::move(streams);
}

FaultPlan FaultInjector::plan() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plan;
}

std::optional<FaultRule> FaultInjector::draw(const std::string &operation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const FaultRule &rule : m_plan.rules) {
        if (!matches(rule, operation)) continue;
        double roll = std::uniform_real_distribution<double>(0.0, 1.0)(m_streams[ruleKey(rule)]);
        if (roll < rule.share) return rule;
    }
    return std::nullopt;
}

}  // namespace quilvo_sim
