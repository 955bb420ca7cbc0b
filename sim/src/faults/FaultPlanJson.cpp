/*
 * Writes a fault plan as JSON and reads one back, from a parsed document or from text. Reading
 * fills in the same defaults as the command-line flag and ends each rule with faultRuleProblem.
 * What faultPlanJson writes for a valid plan can be read in again as the same plan.
 */
#include "FaultPlanJson.h"

namespace quilvo_sim {
namespace {

using nlohmann::json;

json ruleJson(const FaultRule &rule) {
    json out = {
        {"operation", rule.operation}, {"kind", faultKindName(rule.kind)}, {"share", rule.share}};
    // A platform code goes out as text, which keeps its leading zeros. A reset has no value to
    // show, and reading it back gives the default 0.
    if (rule.kind == FaultKind::kPlatformCode) {
        out["value"] = rule.code;
    } else if (rule.kind != FaultKind::kReset) {
        out["value"] = rule.value;
    }
    return out;
}

bool readValue(const json &value, FaultRule &rule) {
    if (rule.kind == FaultKind::kPlatformCode) {
        if (value.is_string()) rule.code = value.get<std::string>();
        // A code may also come as a bare number: 160038 becomes "160038". One with leading zeros
        // has to be a string, since JSON numbers cannot have them. A negative or fractional number
        // leaves the code empty, which is refused.
        if (value.is_number_unsigned()) rule.code = std::to_string(value.get<unsigned long>());
        return !rule.code.empty();
    }
    // A number written with a fraction is refused even when it is whole, such as 2000.0.
    if (!value.is_number_integer()) return false;
    long number = value.get<long>();
    if (number < INT32_MIN || number > INT32_MAX) return false;
    rule.value = static_cast<int>(number);
    return true;
}

std::optional<FaultRule> ruleFromJson(const json &doc, std::string &why) {
    if (!doc.is_object()) {
        why = "a rule is an object";
        return std::nullopt;
    }
    FaultRule rule;
    std::optional<FaultKind> kind = faultKindNamed(doc.value("kind", std::string()));
    if (!kind) {
        why = "a rule's kind is one of code, status, delay, reset, cut, chunked, drip, 429, 503-retry";
        return std::nullopt;
    }
    rule.kind = *kind;
    // Set before "value" is read, so that a rule without one keeps the default: {"kind": "delay"}
    // delays every operation by 2000 ms at share 1.
    rule.value = defaultFaultValue(*kind);
    rule.operation = doc.value("operation", std::string("*"));
    if (doc.contains("share") && !doc["share"].is_number()) {
        why = "a rule's share is a number 0..1";
        return std::nullopt;
    }
    rule.share = doc.value("share", 1.0);
    if (doc.contains("value") && !readValue(doc["value"], rule)) {
        why = std::string("the value of a ") + faultKindName(rule.kind) + " rule is " +
              (rule.kind == FaultKind::kPlatformCode ? "a code" : "a whole number");
        return std::nullopt;
    }
    why = faultRuleProblem(rule);
    if (!why.empty()) return std::nullopt;
    return rule;
}

}  // namespace

json faultPlanJson(const FaultPlan &plan) {
    json rules = json::array();
    for (const auto &rule : plan.rules) rules.push_back(ruleJson(rule));
    json out = {{"rules", rules}};
    // Null means the plan names no seed; the random one drawn when such a plan is set is not
    // shown. The reader takes null and a missing seed alike.
    out["seed"] = plan.seed ? json(*plan.seed) : json(nullptr);
    return out;
}

std::optional<FaultPlan> faultPlanFromJson(const json &doc, std::string &why) {
    // "rules" may be left out: {} is a valid plan without faults. When present it must be an
    // array, so null is refused.
    if (!doc.is_object() || (doc.contains("rules") && !doc["rules"].is_array())) {
        why = "a plan is an object with a \"rules\" array";
        return std::nullopt;
    }
    FaultPlan plan;
    if (doc.contains("seed") && !doc["seed"].is_null()) {
        if (!doc["seed"].is_number_unsigned()) {
            why = "the seed is a whole number 0 or more";
            return std::nullopt;
        }
        plan.seed = doc["seed"].get<std::uint64_t>();
    }
    for (const auto &item : doc.value("rules", json::array())) {
        std::optional<FaultRule> rule = ruleFromJson(item, why);
        // One bad rule refuses the whole plan, with why as ruleFromJson left it; no plan comes
        // back with some of its rules dropped.
        if (!rule) return std::nullopt;
        plan.rules.push_back(*rule);
    }
    return plan;
}

std::optional<FaultPlan> faultPlanFromText(const std::string &text, std::string &why) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // check turns into a reason for the caller.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    return faultPlanFromJson(doc, why);
}

}  // namespace quilvo_sim
