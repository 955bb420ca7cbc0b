// The operation exports forward to the client of the configuration current
// when they start, and keep that configuration to their end; without a
// client they still run the operation's argument checks first, so the codes
// come in the same order.
#include "QuilvoRestSDK.h"
#include "api/ClientState.h"
#include "api/Guarded.h"
#include "rest/LastRequest.h"

namespace {

template <class Check, class Run>
int forward(const char *function, Check check, Run run) {
    return guarded([&] {
        clearLastRequest();
        const std::shared_ptr<const TConfig> config = currentConfig();
        const TOperationScope scope(*config);
        if (config->m_restClient) return run(*config->m_restClient, config->m_appId);
        if (const int code = check(config->m_appId)) return code;
        return reportNoClient(function);
    });
}

}  // namespace

int lastRequestState(void) { return lastRequestStateOfThread(); }

int lastRequestRefused(void) { return lastRequestRefusedOfThread() ? 1 : 0; }

// Both steps ignore the app id, so forward() passes it in vain and the call needs only the record.
int queryAccountInfo(AccountInfoResult *outData) {
    return forward(
        "queryAccountInfo",
        [&](const char *) { return TRestClient::checkQueryAccountInfo(outData); },
        [&](const TRestClient &client, const char *) {
            return client.synQueryAccountInfo(outData);
        });
}

// The check sees neither dataArr nor dataCount. Without a client, a call whose only problem lies
// in the data array therefore ends in reportNoClient(), not in an argument code.
int sendTemplateSMS(TemplateSMSResult *outData, const char *to, const char *templateId,
                    const char *const *dataArr, int dataCount) {
    return forward(
        "sendTemplateSMS",
        [&](const char *appId) {
            return TRestClient::checkSendTemplateSMS(outData, appId, to, templateId);
        },
        [&](const TRestClient &client, const char *appId) {
            return client.synSendTemplateSMS(outData, appId, to, templateId, dataArr, dataCount);
        });
}

// Only the record, the app id and the called number are checked when there is no client; the other
// arguments go to the client alone. Nearly all parameters are const char *, so the compiler would
// not notice two of them swapped in the long call below.
int landingCall(CallResult *outData, const char *to, const char *mediaName, const char *mediaTxt,
                int playTimes, const char *displayNum, const char *respUrl, const char *userData,
                const char *txtSpeed, const char *txtVolume, const char *txtPitch,
                const char *txtBgsound, const char *playMode) {
    return forward(
        "landingCall",
        [&](const char *appId) { return TRestClient::checkLandingCalls(outData, appId, to); },
        [&](const TRestClient &client, const char *appId) {
            return client.synLandingCalls(outData, appId, to, mediaName, mediaTxt, playTimes,
                                          displayNum, respUrl, userData, txtSpeed, txtVolume,
                                          txtPitch, txtBgsound, playMode);
        });
}

// Unlike landingCall, the check also covers the content, here verifyCode. The app id goes in
// second place, right after the record, in both steps.
int voiceVerify(CallResult *outData, const char *to, const char *verifyCode, int playTimes,
                const char *displayNum, const char *respUrl, const char *lang,
                const char *welcomePrompt, const char *playVerifyCode, const char *maxCallTime) {
    return forward(
        "voiceVerify",
        [&](const char *appId) {
            return TRestClient::checkVoiceVerifyCode(outData, appId, to, verifyCode);
        },
        [&](const TRestClient &client, const char *appId) {
            return client.synVoiceVerifyCode(outData, appId, to, verifyCode, playTimes, displayNum,
                                             respUrl, lang, welcomePrompt, playVerifyCode,
                                             maxCallTime);
        });
}

// userdata, record and disnumber take no part in the check, so without a client their values
// cannot change the code returned.
int ivrDial(IvrDialResult *outData, const char *number, const char *userdata, bool record,
            const char *disnumber) {
    return forward(
        "ivrDial",
        [&](const char *appId) { return TRestClient::checkIvrDial(outData, appId, number); },
        [&](const TRestClient &client, const char *appId) {
            return client.synIvrDial(outData, appId, number, userdata, record, disnumber);
        });
}

int createSubAccount(SubAccountResult *outData, const char *friendlyName) {
    return forward(
        "createSubAccount",
        [&](const char *appId) {
            return TRestClient::checkCreateSubAccount(outData, appId, friendlyName);
        },
        [&](const TRestClient &client, const char *appId) {
            return client.synCreateSubAccount(outData, appId, friendlyName);
        });
}

// startNo and offset are passed on as given; no range is tested here, and the check does not see
// them.
int getSubAccounts(SubAccountListResult *outData, int startNo, int offset) {
    return forward(
        "getSubAccounts",
        [&](const char *appId) { return TRestClient::checkQuerySubAccounts(outData, appId); },
        [&](const TRestClient &client, const char *appId) {
            return client.synQuerySubAccounts(outData, appId, startNo, offset);
        });
}

// Fills a single record by name, so friendlyName is part of the check, as it is in
// createSubAccount.
int querySubAccount(SubAccountResult *outData, const char *friendlyName) {
    return forward(
        "querySubAccount",
        [&](const char *appId) {
            return TRestClient::checkQuerySubAccountByName(outData, appId, friendlyName);
        },
        [&](const TRestClient &client, const char *appId) {
            return client.synQuerySubAccountByName(outData, appId, friendlyName);
        });
}

// date is part of the check, while keywords reaches only the client.
int billRecords(BillRecordsResult *outData, const char *date, const char *keywords) {
    return forward(
        "billRecords",
        [&](const char *appId) {
            return TRestClient::checkGetBillRecordsURL(outData, appId, date);
        },
        [&](const TRestClient &client, const char *appId) {
            return client.synGetBillRecordsURL(outData, appId, date, keywords);
        });
}
