/*
 * Turns kind names and flag texts into fault rules and decides which rules can be applied. One
 * table ties each kind to its name and default value, and lookups in both directions go through
 * it. parseFaultFlag splits the text, fills in the default, then hands the finished rule to
 * faultRuleProblem, the same check the JSON reader uses, so both ways in accept the same ranges.
 */
#include "Fault.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace quilvo_sim {
namespace {

struct KindInfo {
    FaultKind kind;
    const char *name;
    int defaultValue;
};

constexpr int kDefaultStatus = 503;
constexpr int kDefaultDelayMs = 2000;
// Also the lowest value valueProblem accepts for a cut, so -2 is refused.
constexpr int kHalfTheBody = -1;
constexpr int kDefaultChunkBytes = 16;
constexpr int kDefaultDripMs = 5;
constexpr int kDefaultRetryAfterSeconds = 1;
constexpr int kLongestRetryAfterSeconds = 3600;
// A delay or drip past this is a typo, not a test.
constexpr int kLongestWaitMs = 600000;

// A new kind needs a row here and a case in valueProblem. The 0 of "code" and "reset" is a filler:
// the first carries its value in FaultRule::code, the second takes none.
constexpr KindInfo kKinds[] = {
    {FaultKind::kPlatformCode, "code", 0},
    {FaultKind::kHttpStatus, "status", kDefaultStatus},
    {FaultKind::kDelay, "delay", kDefaultDelayMs},
    {FaultKind::kReset, "reset", 0},
    {FaultKind::kCut, "cut", kHalfTheBody},
    {FaultKind::kChunked, "chunked", kDefaultChunkBytes},
    {FaultKind::kDrip, "drip", kDefaultDripMs},
    {FaultKind::kTooMany, "429", kDefaultRetryAfterSeconds},
    {FaultKind::kUnavailable, "503-retry", kDefaultRetryAfterSeconds},
};

const KindInfo &infoOf(FaultKind kind) {
    for (const auto &info : kKinds) {
        if (info.kind == kind) return info;
    }
    return kKinds[0];
}

bool allDigits(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Leaves out untouched on failure. errno is cleared first because strtol sets it on overflow but
// never resets it. The end pointer must reach the end of the text, so "12ms" is refused.
bool parseInteger(const std::string &text, int &out) {
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// strtod also reads "nan" and "inf"; the share check in faultRuleProblem turns those away.
bool parseNumber(const std::string &text, double &out) {
    if (text.empty()) return false;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

std::string valueProblem(const FaultRule &rule) {
    switch (rule.kind) {
        case FaultKind::kPlatformCode:
            // allDigits comes first because strtol alone would let a sign or leading blanks
            // through. The code stays text, so leading zeros are kept, but one made up of zeros
            // only is refused.
            return allDigits(rule.code) && std::strtol(rule.code.c_str(), nullptr, 10) > 0
                       ? ""
                       : "a platform code is decimal digits above 0";
        case FaultKind::kHttpStatus:
            return rule.value >= 100 && rule.value <= 599 && rule.value != 200
                       ? ""
                       : "an HTTP status is 100..599 and not 200";
        case FaultKind::kDelay:
        case FaultKind::kDrip:
            return rule.value >= 0 && rule.value <= kLongestWaitMs ? "" : "a wait is 0..600000 ms";
        case FaultKind::kCut:
            return rule.value >= kHalfTheBody ? "" : "a cut keeps 0 or more bytes (-1: half)";
        case FaultKind::kChunked:
            return rule.value > 0 ? "" : "a chunk holds at least one byte";
        case FaultKind::kReset:
            return "";
        case FaultKind::kTooMany:
        case FaultKind::kUnavailable:
            return rule.value >= 0 && rule.value <= kLongestRetryAfterSeconds
                       ? ""
                       : "a Retry-After is 0..3600 seconds";
    }
    return "unknown kind";
}

}  // namespace

const char *faultKindName(FaultKind kind) { return infoOf(kind).name; }

std::optional<FaultKind> faultKindNamed(const std::string &name) {
    for (const auto &info : kKinds) {
        if (name == info.name) return info.kind;
    }
    return std::nullopt;
}

int defaultFaultValue(FaultKind kind) { return infoOf(kind).defaultValue; }

std::string faultRuleProblem(const FaultRule &rule) {
    if (rule.operation.empty()) return "the operation is empty (\"*\" names every one)";
    // Written as a negated range so that NaN fails: it compares false with everything, and a test
    // for share < 0 or share > 1 would let it pass.
    if (!(rule.share >= 0.0 && rule.share <= 1.0)) return "the share is 0..1";
    return valueProblem(rule);
}

std::optional<FaultRule> parseFaultFlag(const std::string &text, std::string &why) {
    FaultRule rule;
    // The last colon splits, so an operation may itself hold colons: "a:b:delay" gives operation
    // "a:b" and kind "delay".
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        why = "wants OPERATION:KIND[=VALUE][@SHARE]";
        return std::nullopt;
    }
    rule.operation = text.substr(0, colon);
    std::string rest = text.substr(colon + 1);
    if (size_t at = rest.find('@'); at != std::string::npos) {
        if (!parseNumber(rest.substr(at + 1), rule.share)) {
            why = "the share after @ is a number 0..1";
            return std::nullopt;
        }
        rest.resize(at);
    }
    std::string value;
    if (size_t eq = rest.find('='); eq != std::string::npos) {
        value = rest.substr(eq + 1);
        rest.resize(eq);
    }
    std::optional<FaultKind> kind = faultKindNamed(rest);
    if (!kind) {
        why = "unknown kind \"" + rest + "\" (code, status, delay, reset, cut, chunked, drip, 429, 503-retry)";
        return std::nullopt;
    }
    rule.kind = *kind;
    rule.value = defaultFaultValue(*kind);
    // A code has no default: without a value it stays empty and faultRuleProblem refuses the rule.
    // For the other kinds an empty value keeps the default, so "delay" and "delay=" both mean 2000
    // ms.
    if (*kind == FaultKind::kPlatformCode) {
        rule.code = value;
    } else if (!value.empty() && !parseInteger(value, rule.value)) {
        why = "the value after = is a whole number";
        return std::nullopt;
    }
    why = faultRuleProblem(rule);
    if (!why.empty()) return std::nullopt;
    return rule;
}

}  // namespace quilvo_sim
