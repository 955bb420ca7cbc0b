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

int createSubAccount(SubAccountResult *outData, const char *friendlyName) {
    return forward(
        "createSubAccount",
        [&] { return TRestClient::checkCreateSubAccount(outData, m_appId, friendlyName); },
        [&](const TRestClient &client) {
            return client.synCreateSubAccount(outData, m_appId, friendlyName);
        });
}

int getSubAccounts(SubAccountListResult *outData, int startNo, int offset) {
    return forward(
        "getSubAccounts", [&] { return TRestClient::checkQuerySubAccounts(outData, m_appId); },
        [&](const TRestClient &client) {
            return client.synQuerySubAccounts(outData, m_appId, startNo, offset);
        });
}

int querySubAccount(SubAccountResult *outData, const char *friendlyName) {
    return forward(
        "querySubAccount",
        [&] { return TRestClient::checkQuerySubAccountByName(outData, m_appId, friendlyName); },
        [&](const TRestClient &client) {
            return client.synQuerySubAccountByName(outData, m_appId, friendlyName);
        });
}

int billRecords(BillRecordsResult *outData, const char *date, const char *keywords) {
    return forward(
        "billRecords", [&] { return TRestClient::checkGetBillRecordsURL(outData, m_appId, date); },
        [&](const TRestClient &client) {
            return client.synGetBillRecordsURL(outData, m_appId, date, keywords);
        });
}
