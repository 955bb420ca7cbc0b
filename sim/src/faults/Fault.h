// Faults on demand: which requests go wrong, and how. A plan is a list of
// rules tried in order; the first whose operation matches and whose share
// comes up decides the request's fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilvo_sim {

enum class FaultKind {
    kPlatformCode,  // HTTP 200 with the rule's statusCode; the operation never runs
    kHttpStatus,    // that HTTP status and no XML; the operation never runs
    kDelay,         // the normal answer, value ms late
    kReset,         // the operation runs, then the connection is reset before any reply byte
    kCut,           // the normal answer, its body cut after value bytes (-1: half)
    kChunked,       // the normal answer in chunks of value bytes
    kDrip,          // the normal answer, its body one byte every value ms
    kTooMany,       // HTTP 429 with Retry-After: value seconds; the operation never runs
    kUnavailable,   // HTTP 503 with Retry-After: value seconds; the operation never runs
};

struct FaultRule {
    std::string operation = "*";  // what follows "/Accounts/<sid>/", or "*" for every one
    FaultKind kind = FaultKind::kPlatformCode;
    double share = 1.0;  // 0..1 of the matching requests
    std::string code;    // kPlatformCode: the statusCode sent
    int value = 0;       // the other kinds, as above
};

struct FaultPlan {
    std::optional<std::uint64_t> seed;  // none: a fresh random seed each time the plan is set
    std::vector<FaultRule> rules;
};

const char *faultKindName(FaultKind kind);
std::optional<FaultKind> faultKindNamed(const std::string &name);

// What a rule of the kind uses when no value is given.
int defaultFaultValue(FaultKind kind);

// Empty when the rule can be applied; otherwise why not.
std::string faultRuleProblem(const FaultRule &rule);

// "OPERATION:KIND[=VALUE][@SHARE]", e.g. "SMS/TemplateSMS:code=160038@0.5".
std::optional<FaultRule> parseFaultFlag(const std::string &text, std::string &why);

}  // namespace quilvo_sim
