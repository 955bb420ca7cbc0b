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

int sendTemplateSMS(TemplateSMSResult *outData, const char *to, const char *templateId,
                    const char *const *dataArr, int dataCount) {
    return forward(
        "sendTemplateSMS",
        [&] { return TRestClient::checkSendTemplateSMS(outData, m_appId, to, templateId); },
        [&](const TRestClient &client) {
            return client.synSendTemplateSMS(outData, m_appId, to, templateId, dataArr, dataCount);
        });
}

int landingCall(CallResult *outData, const char *to, const char *mediaName, const char *mediaTxt,
                int playTimes, const char *displayNum, const char *respUrl, const char *userData,
                const char *txtSpeed, const char *txtVolume, const char *txtPitch,
                const char *txtBgsound, const char *playMode) {
    return forward(
        "landingCall", [&] { return TRestClient::checkLandingCalls(outData, m_appId, to); },
        [&](const TRestClient &client) {
            return client.synLandingCalls(outData, m_appId, to, mediaName, mediaTxt, playTimes,
                                          displayNum, respUrl, userData, txtSpeed, txtVolume,
                                          txtPitch, txtBgsound, playMode);
        });
}

int voiceVerify(CallResult *outData, const char *to, const char *verifyCode, int playTimes,
                const char *displayNum, const char *respUrl, const char *lang,
                const char *welcomePrompt, const char *playVerifyCode, const char *maxCallTime) {
    return forward(
        "voiceVerify",
        [&] { return TRestClient::checkVoiceVerifyCode(outData, m_appId, to, verifyCode); },
        [&](const TRestClient &client) {
            return client.synVoiceVerifyCode(outData, m_appId, to, verifyCode, playTimes,
                                             displayNum, respUrl, lang, welcomePrompt,
                                             playVerifyCode, maxCallTime);
        });
}

int ivrDial(IvrDialResult *outData, const char *number, const char *userdata, bool record,
            const char *disnumber) {
    return forward(
        "ivrDial", [&] { return TRestClient::checkIvrDial(outData, m_appId, number); },
        [&](const TRestClient &client) {
            return client.synIvrDial(outData, m_appId, number, userdata, record, disnumber);
        });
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
