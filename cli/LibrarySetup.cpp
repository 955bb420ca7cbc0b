#include "LibrarySetup.h"

#include <functional>

#include "QuilvoRestSDK.h"

namespace quilvo_cli {
namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// A proxy's password is shown as <password>.
std::string shownProxy(const std::string &url) {
    // The last @ ends the password, so a password that itself contains @ is hidden whole.
    size_t at = url.rfind('@');
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t colon = url.find(':', start);
    if (at == std::string::npos || colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "<password>" + url.substr(at);
}

struct Step {
    bool wanted;
    std::string name;
    std::string arguments;
    std::function<int()> call;
};

// --retry's waits: long enough for a server that refused in a burst.
constexpr int kRetryFirstDelayMs = 200;
constexpr int kRetryMaxDelayMs = 5000;

// Lines the host does not want written anywhere.
void discardLine(int, const char *, const char *, void *) {}

std::vector<Step> stepsFor(const Connection &c, const Tuning &t) {
    // The log's place first, so no line lands in the working directory;
    // code page and log level next, so the lines of init onwards follow them.
    return {
        {!t.logDir.empty(), "setLogDir", quoted(t.logDir),
         [&t] { return setLogDir(t.logDir.c_str()); }},
        {t.logDir.empty(), "setLogCallback", "<discard>, NULL",
         [] { return setLogCallback(discardLine, nullptr); }},
        {true, "setCodePage", quoted("UTF-8"), [] { return setCodePage("UTF-8"); }},
        {t.logLevel.has_value(), "setLogLevel", std::to_string(t.logLevel.value_or(0)),
         [&t] { return setLogLevel(*t.logLevel); }},
        {true, "init", quoted(c.address) + ", " + std::to_string(c.port),
         [&c] { return init(c.address.c_str(), c.port); }},
        {!c.caFile.empty(), "setCaFile", quoted(c.caFile),
         [&c] { return setCaFile(c.caFile.c_str()); }},
        {t.timeoutMs.has_value(), "setTimeout", std::to_string(t.timeoutMs.value_or(0)),
         [&t] { return setTimeout(*t.timeoutMs); }},
        {t.retryAttempts.has_value(), "setRetry",
         std::to_string(t.retryAttempts.value_or(1)) + ", " + std::to_string(kRetryFirstDelayMs) +
             ", " + std::to_string(kRetryMaxDelayMs),
         [&t] { return setRetry(*t.retryAttempts, kRetryFirstDelayMs, kRetryMaxDelayMs); }},
        {!t.proxy.empty(), "setProxy", quoted(shownProxy(t.proxy)),
         [&t] { return setProxy(t.proxy.c_str()); }},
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
        int code = step.call();
        // errorDetail() is read before another export runs, so the text belongs to this call. The
        // entry is stored before the break below, which leaves the failed call last.
        calls.push_back({step.name, step.name + "(" + step.arguments + ")", code,
                         code == QUILVO_OK ? "" : errorDetail()});
        if (calls.back().code != QUILVO_OK) break;
    }
    return calls;
}

}  // namespace quilvo_cli
