#include "FaultPlanJson.h"

namespace quilvo_sim {
namespace {

using nlohmann::json;

json ruleJson(const FaultRule &rule) {
    json out = {
        {"operation", rule.operation}, {"kind", faultKindName(rule.kind)}, {"share", rule.share}};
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
        if (value.is_number_unsigned()) rule.code = std::to_string(value.get<unsigned long>());
        return !rule.code.empty();
    }
    if (!value.is_number_integer()) return false;
    long number = value.get<long>();
    if (number < INT32_MIN || number > INT32_MAX) return false;
    rule.value = static_cast<int>(number);
    return true;
}

// Each field is checked for its type before it is read: a plan of the wrong
// shape is refused with the field's name, never thrown at the caller.
bool readKind(const json &doc, const std::string &where, FaultRule &rule, std::string &why) {
    std::optional<FaultKind> kind;
    if (doc.contains("kind") && doc["kind"].is_string()) kind = faultKindNamed(doc["kind"]);
    if (!kind) {
        why = where +
              ".kind is one of code, status, delay, reset, cut, chunked, drip, 429, 503-retry";
        return false;
    }
    rule.kind = *kind;
    rule.value = defaultFaultValue(*kind);
    return true;
}

bool readOperation(const json &doc, const std::string &where, FaultRule &rule, std::string &why) {
    if (!doc.contains("operation")) return true;
    if (!doc["operation"].is_string()) {
        why = where + ".operation is a text: an operation's path or *";
        return false;
    }
    rule.operation = doc["operation"].get<std::string>();
    return true;
}

bool readShare(const json &doc, const std::string &where, FaultRule &rule, std::string &why) {
    if (!doc.contains("share")) return true;
    if (!doc["share"].is_number()) {
        why = where + ".share is a number 0..1";
        return false;
    }
    rule.share = doc["share"].get<double>();
    return true;
}

std::optional<FaultRule> ruleFromJson(const json &doc, const std::string &where, std::string &why) {
    if (!doc.is_object()) {
        why = where + " is an object";
        return std::nullopt;
    }
    FaultRule rule;
    if (!readKind(doc, where, rule, why) || !readOperation(doc, where, rule, why) ||
        !readShare(doc, where, rule, why)) {
        return std::nullopt;
    }
    if (doc.contains("value") && !readValue(doc["value"], rule)) {
        why = where + ".value of a " + faultKindName(rule.kind) + " rule is " +
              (rule.kind == FaultKind::kPlatformCode ? "a code" : "a whole number");
        return std::nullopt;
    }
    std::string problem = faultRuleProblem(rule);
    if (problem.empty()) return rule;
    why = where + ": " + problem;
    return std::nullopt;
}

}  // namespace

json faultPlanJson(const FaultPlan &plan) {
    json rules = json::array();
    for (const auto &rule : plan.rules) rules.push_back(ruleJson(rule));
    json out = {{"rules", rules}};
    out["seed"] = plan.seed ? json(*plan.seed) : json(nullptr);
    return out;
}

std::optional<FaultPlan> faultPlanFromJson(const json &doc, std::string &why) {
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
    const json rules = doc.contains("rules") ? doc["rules"] : json::array();
    for (size_t i = 0; i < rules.size(); ++i) {
        std::optional<FaultRule> rule =
            ruleFromJson(rules[i], "rules[" + std::to_string(i) + "]", why);
        if (!rule) return std::nullopt;
        plan.rules.push_back(*rule);
    }
    return plan;
}

std::optional<FaultPlan> faultPlanFromText(const std::string &text, std::string &why) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    return faultPlanFromJson(doc, why);
}

}  // namespace quilvo_sim
