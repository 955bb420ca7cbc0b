// The simulator's handling of whatever a network peer sends: method, target,
// Authorization and body in any form. It answers every request and never
// crashes; a 200 answer is always a platform reply document.
#include <cstdlib>
#include <ctime>
#include <string>

#include "Dispatcher.h"
#include "FuzzInput.h"
#include "SimState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static quilvo_sim::SimState *state = [] {
        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = "AC1";
        account.token = "fuzz-token";
        options.accounts.push_back(account);
        options.appIds.push_back("APP1");
        return new quilvo_sim::SimState(options);
    }();
    const auto parts = fuzz::pieces(data, size, '\n');
    quilvo_sim::IncomingRequest request;
    request.method = parts.size() > 0 ? parts[0] : "";
    request.target = parts.size() > 1 ? parts[1] : "";
    const std::string authorization = parts.size() > 2 ? parts[2] : "";
    request.authorization = parts.size() > 2 ? &authorization : nullptr;
    for (std::size_t i = 3; i < parts.size(); ++i) request.body += parts[i] + "\n";
    const quilvo_sim::Answer answer =
        quilvo_sim::dispatch(*state, 300, request, std::time(nullptr));
    if (answer.httpStatus == 200 && answer.body.find("<Response>") == std::string::npos) {
        std::abort();
    }
    return 0;
}
