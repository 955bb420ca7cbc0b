// Fault rules from flags and JSON, and the seeded draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "faults/Fault.h"
#include "faults/FaultInjector.h"
#include "faults/FaultPlanJson.h"

namespace {

using quilvo_sim::FaultInjector;
using quilvo_sim::FaultKind;
using quilvo_sim::FaultPlan;
using quilvo_sim::FaultRule;

// The flag reads as `operation:kind[=value][@share]`. Without a share the rule gets 1.0, and a
// kind written bare gets its own default: 503 for status, 5 for drip, -1 for cut. The -1 keeps
// `cut` apart from `cut=0`, where 0 is a value of its own. Only the code kind fills `code`, as
// text, and it leaves `value` at 0.
TEST(FaultFlag, ReadsOperationKindValueAndShare) {
    struct Case {
        const char *text;
        const char *operation;
        FaultKind kind;
        int value;
        const char *code;
        double share;
    } cases[] = {
        {"SMS/TemplateSMS:code=160038@0.5", "SMS/TemplateSMS", FaultKind::kPlatformCode, 0,
         "160038", 0.5},
        {"*:status=502", "*", FaultKind::kHttpStatus, 502, "", 1.0},
        {"AccountInfo:status", "AccountInfo", FaultKind::kHttpStatus, 503, "", 1.0},
        {"Calls/LandingCalls:reset@0", "Calls/LandingCalls", FaultKind::kReset, 0, "", 0.0},
        {"AccountInfo:delay=250", "AccountInfo", FaultKind::kDelay, 250, "", 1.0},
        {"AccountInfo:cut", "AccountInfo", FaultKind::kCut, -1, "", 1.0},
        {"AccountInfo:cut=0", "AccountInfo", FaultKind::kCut, 0, "", 1.0},
        {"ivr/dial:chunked=3", "ivr/dial", FaultKind::kChunked, 3, "", 1.0},
        {"AccountInfo:drip", "AccountInfo", FaultKind::kDrip, 5, "", 1.0},
    };
    for (const auto &c : cases) {
        std::string why;
        std::optional<FaultRule> rule = quilvo_sim::parseFaultFlag(c.text, why);
        // Has to be an ASSERT, as the checks below dereference the rule.
        ASSERT_TRUE(rule) << c.text << ": " << why;
        EXPECT_EQ(c.operation, rule->operation) << c.text;
        EXPECT_EQ(c.kind, rule->kind) << c.text;
        EXPECT_EQ(c.value, rule->value) << c.text;
        EXPECT_EQ(c.code, rule->code) << c.text;
        EXPECT_DOUBLE_EQ(c.share, rule->share) << c.text;
    }
}

// Both `code=1` and `:code=1` fail because no operation is named. Numbers have to fit the kind and
// be read to their end: 99999999999 is more than a 32-bit int holds, and `1x` has a rest after the
// digits. A share above 1 is refused too. Each refusal must also leave a reason in `why`.
TEST(FaultFlag, RefusesWhatCannotApply) {
    for (const char *text :
         {"code=1", ":code=1", "AccountInfo:code", "AccountInfo:code=abc", "AccountInfo:code=0",
          "AccountInfo:status=200", "AccountInfo:status=99", "AccountInfo:delay=-1",
          "AccountInfo:delay=99999999999", "AccountInfo:chunked=0", "AccountInfo:boom",
          "AccountInfo:reset@1.5", "AccountInfo:reset@x", "AccountInfo:delay=1x"}) {
        std::string why;
        EXPECT_FALSE(quilvo_sim::parseFaultFlag(text, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

// The rules left partly blank show the defaults: one without an operation applies to `*`. A code
// may come as a string or as a number, so 112233 is read as "112233". The round trip compares the
// two JSON forms, which needs no equality operator on the plan.
TEST(FaultPlanJson, RoundTripsAndNamesWhatIsWrong) {
    std::string why;
    std::optional<FaultPlan> plan = quilvo_sim::faultPlanFromText(
        R"({"seed": 7, "rules": [{"operation": "AccountInfo", "kind": "code", "value": "160038",
            "share": 0.25}, {"kind": "delay", "value": 100}, {"kind": "reset"},
            {"kind": "code", "value": 112233}]})",
        why);
    ASSERT_TRUE(plan) << why;
    ASSERT_EQ(4u, plan->rules.size());
    EXPECT_EQ(7u, *plan->seed);
    EXPECT_EQ("160038", plan->rules[0].code);
    EXPECT_DOUBLE_EQ(0.25, plan->rules[0].share);
    EXPECT_EQ("*", plan->rules[1].operation);
    EXPECT_EQ(100, plan->rules[1].value);
    EXPECT_EQ("112233", plan->rules[3].code);

    std::optional<FaultPlan> again =
        quilvo_sim::faultPlanFromJson(quilvo_sim::faultPlanJson(*plan), why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(quilvo_sim::faultPlanJson(*plan), quilvo_sim::faultPlanJson(*again));

    // The value of a status must be a JSON number, so "503" in quotes is refused although a code
    // may be quoted. A code without any value is refused as well, since it has no default.
    for (const char *text :
         {"[]", "not json", R"({"rules": {}})", R"({"seed": -1})", R"({"rules": [{"kind": "x"}]})",
          R"({"rules": [{"kind": "status", "value": "503"}]})",
          R"({"rules": [{"kind": "delay", "share": "all"}]})", R"({"rules": [{"kind": "code"}]})",
          R"({"rules": [{"kind": 1}]})", R"({"rules": [{"kind": "reset", "operation": ["x"]}]})"}) {
        EXPECT_FALSE(quilvo_sim::faultPlanFromText(text, why)) << text;
    }
}

// Records for each draw whether a fault came out, not which one. The injector is taken by
// reference and moves on with each call, so two calls of 64 give the same flags as one call of
// 128.
std::vector<bool> draws(FaultInjector &injector, const std::string &operation, int count) {
    std::vector<bool> out;
    for (int i = 0; i < count; ++i) out.push_back(injector.draw(operation).has_value());
    return out;
}

// The plan copies the rule when it is built, so renaming `rule` afterwards changes only the second
// entry. The result has two rules with share 0.5, first for `operation`, then for "Other".
FaultPlan halfOf(const std::string &operation, std::uint64_t seed) {
    FaultRule rule;
    rule.operation = operation;
    rule.kind = quilvo_sim::FaultKind::kReset;
    rule.share = 0.5;
    FaultPlan plan{seed, {rule}};
    rule.operation = "Other";
    plan.rules.push_back(rule);
    return plan;
}

// Draws for "Other" are mixed in before each draw of the second injector. If all operations took
// their numbers from one common sequence, AccountInfo would see only every second number there and
// the two vectors would differ.
TEST(FaultInjector, AFixedSeedRepeatsTheDrawsOfEachOperation) {
    FaultInjector first(halfOf("AccountInfo", 42));
    FaultInjector second(halfOf("AccountInfo", 42));
    std::vector<bool> alone = draws(first, "AccountInfo", 64);
    std::vector<bool> interleaved;
    for (int i = 0; i < 64; ++i) {
        second.draw("Other");
        interleaved.push_back(second.draw("AccountInfo").has_value());
    }
    EXPECT_EQ(alone, interleaved) << "another operation's draws change nothing";
    // A share of 0.5 gives about 32 hits in 64 draws with a standard deviation of 4, so the limits
    // lie more than five deviations away. They catch a share that is ignored, not a slight bias.
    int hits = static_cast<int>(std::count(alone.begin(), alone.end(), true));
    EXPECT_GT(hits, 10);
    EXPECT_LT(hits, 54);

    first.setPlan(halfOf("AccountInfo", 43));
    EXPECT_NE(alone, draws(first, "AccountInfo", 64)) << "another seed, other draws";
}

// The unedited injector makes 128 draws in one go, the edited one 64 before the new plan and 64
// after it. Both plans carry seed 42. The kept rule moves from index 0 to index 1, so its progress
// cannot be tied to its position in the list.
TEST(FaultInjector, EditingThePlanContinuesTheDrawsOfTheRulesItKeeps) {
    FaultInjector unedited(halfOf("AccountInfo", 42));
    std::vector<bool> expected = draws(unedited, "AccountInfo", 128);

    FaultInjector edited(halfOf("AccountInfo", 42));
    std::vector<bool> got = draws(edited, "AccountInfo", 64);
    // The same rule moved behind a new one, with the other rule removed.
    FaultPlan plan = halfOf("AccountInfo", 42);
    FaultRule added = plan.rules[1];
    added.operation = "SMS/TemplateSMS";
    // The braced list copies both rules before the assignment replaces the vector, so reading
    // `plan.rules[0]` here is well defined.
    plan.rules = {added, plan.rules[0]};
    edited.setPlan(plan);
    std::vector<bool> after = draws(edited, "AccountInfo", 64);
    got.insert(got.end(), after.begin(), after.end());
    EXPECT_EQ(expected, got) << "an edit restarted a kept rule's draws";
}

// The reason must hold the path of the offending field, with rules counted from 0. In the second
// case the first rule is valid, so the path has to say `rules[1]`. When a rule is no object at
// all, the path ends at the element.
TEST(FaultPlanJson, AWrongShapeIsRefusedNamingTheField) {
    struct Case {
        const char *text, *field;
    } cases[] = {
        {R"({"rules":[{"kind":5}]})", "rules[0].kind"},
        {R"({"rules":[{"kind":"reset"},{"kind":"delay","operation":7}]})", "rules[1].operation"},
        {R"({"rules":[{"kind":"delay","share":"x"}]})", "rules[0].share"},
        {R"({"rules":[{"kind":"delay","value":[1]}]})", "rules[0].value"},
        {R"({"rules":[7]})", "rules[0]"},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_FALSE(quilvo_sim::faultPlanFromText(c.text, why)) << c.text;
        EXPECT_NE(std::string::npos, why.find(c.field)) << c.text << ": " << why;
    }
}

// The `code` values serve only to tell which rule was drawn. The first rule matches but has share
// 0, so the draw must pass on to the second, which matches through `*` and always applies. The
// third also matches and must not be reached. No seed is given, since shares of 0 and 1 leave
// nothing to chance.
TEST(FaultInjector, SharesZeroAndOneAndTheFirstMatchingRuleWins) {
    FaultRule never, always, later;
    never.operation = "AccountInfo";
    never.share = 0.0;
    never.code = "1";
    always.operation = "*";
    always.code = "2";
    later.operation = "AccountInfo";
    later.code = "3";
    FaultInjector injector(FaultPlan{std::nullopt, {never, always, later}});
    for (int i = 0; i < 20; ++i) {
        std::optional<FaultRule> drawn = injector.draw("AccountInfo");
        ASSERT_TRUE(drawn);
        EXPECT_EQ("2", drawn->code);
    }
    injector.setPlan({});
    EXPECT_FALSE(injector.draw("AccountInfo"));
}

}  // namespace
