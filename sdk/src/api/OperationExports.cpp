// The operation exports forward to the client; without one they still run
// the operation's argument checks first, so the codes come in the same order.
#include "QuilvoRestSDK.h"
#include "api/ClientState.h"
#include "api/Guarded.h"

namespace {

template <class Check, class Run>
int forward(const char *function, Check check, Run run) {
    return guarded([&] {
        if (g_restClient) return run(*g_restClient);
        if (const int code = check()) return code;
        return reportNoClient(function);
    });
}

}  // namespace

int queryAccountInfo(AccountInfoResult *outData) {
    return forward(
        "queryAccountInfo", [&] { return TRestClient::checkQueryAccountInfo(outData); },
        [&](const TRestClient &client) { return client.synQueryAccountInfo(outData); });
}
