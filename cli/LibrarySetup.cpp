#include "LibrarySetup.h"

#include <functional>

#include "QuilvoRestSDK.h"

namespace quilvo_cli {
namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

struct Step {
    bool wanted;
    std::string name;
    std::string arguments;
    std::function<int()> call;
};

std::vector<Step> stepsFor(const Connection &c, const Tuning &t) {
    // Code page and log level first, so the lines of init onwards follow them.
    return {
        {true, "setCodePage", quoted("UTF-8"), [] { return setCodePage("UTF-8"); }},
        {t.logLevel.has_value(), "setLogLevel", std::to_string(t.logLevel.value_or(0)),
         [&t] { return setLogLevel(*t.logLevel); }},
        {true, "init", quoted(c.address) + ", " + std::to_string(c.port),
         [&c] { return init(c.address.c_str(), c.port); }},
        {!c.caFile.empty(), "setCaFile", quoted(c.caFile),
         [&c] { return setCaFile(c.caFile.c_str()); }},
        {t.timeoutMs.has_value(), "setTimeout", std::to_string(t.timeoutMs.value_or(0)),
         [&t] { return setTimeout(*t.timeoutMs); }},
        {true, "setAccount", quoted(c.accountSid) + ", <token>",
         [&c] { return setAccount(c.accountSid.c_str(), c.token.c_str()); }},
        {!c.appId.empty(), "setAppId", quoted(c.appId), [&c] { return setAppId(c.appId.c_str()); }},
    };
}

}  // namespace

std::vector<Call> configureLibrary(const Connection &connection, const Tuning &tuning) {
    std::vector<Call> calls;
    for (const Step &step : stepsFor(connection, tuning)) {
        if (!step.wanted) continue;
        calls.push_back({step.name, step.name + "(" + step.arguments + ")", step.call()});
        if (calls.back().code != QUILVO_OK) break;
    }
    return calls;
}

}  // namespace quilvo_cli
