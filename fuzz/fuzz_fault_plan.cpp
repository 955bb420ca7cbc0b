// A fault plan as the console or a file hands it over: it is taken or
// refused with a reason, and a plan taken reads back the same from its JSON.
#include <cstdlib>
#include <string>

#include "faults/FaultPlanJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string why;
    std::optional<quilvo_sim::FaultPlan> plan = quilvo_sim::faultPlanFromText(text, why);
    if (!plan) {
        if (why.empty()) std::abort();
        return 0;
    }
    std::optional<quilvo_sim::FaultPlan> again =
        quilvo_sim::faultPlanFromJson(quilvo_sim::faultPlanJson(*plan), why);
    if (!again || again->rules.size() != plan->rules.size() || again->seed != plan->seed) {
        std::abort();
    }
    for (size_t i = 0; i < plan->rules.size(); ++i) {
        if (again->rules[i].kind != plan->rules[i].kind ||
            again->rules[i].value != plan->rules[i].value ||
            again->rules[i].operation != plan->rules[i].operation) {
            std::abort();
        }
    }
    return 0;
}
