// voiceVerify: a call that speaks a verification code. The code goes into
// the request only; the course's log copies have it blanked.
#include "QuilvoRestSDK.h"
#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/TRestClient.h"
#include "rest/VoiceCall.h"
#include "rest/XmlBody.h"

namespace {

constexpr const char *kName = "TRestClient::synVoiceVerifyCode";
constexpr const char *kRoot = "VoiceVerify";
constexpr OperationKind kKind{kName, HTTP_METHOD_POST, "/Calls/VoiceVerify?sig=", kLogAlways,
                              kLogAlways};

}  // namespace

int TRestClient::checkVoiceVerifyCode(const CallResult *outData, const char *appId, const char *to,
                                      const char *verifyCode) {
    if (const int code = checkOutData(kName, outData)) return code;
    if (anyNull({{"to", to}, {"appId", appId}, {"verifyCode", verifyCode}})) {
        return missingArgument(kName, "to=NULL,appId=NULL,verifyCode=NULL");
    }
    if (anyEmpty({{"to", to}, {"appId", appId}, {"verifyCode", verifyCode}})) {
        // The code itself is never logged: the last field stays empty.
        QX_LOG(1, kTagRest, "%s ERR_NULL,to=%s,appId=%s,verifyCode=%s", kName, to, appId, "");
        return QUILVO_ERR_NULL;
    }
    return QUILVO_OK;
}

// playVerifyCode is accepted and never sent: the request has no element for it.
int TRestClient::synVoiceVerifyCode(CallResult *outData, const char *appId, const char *to,
                                    const char *verifyCode, int playTimes, const char *displayNum,
                                    const char *respUrl, const char *lang,
                                    const char *welcomePrompt, const char * /*playVerifyCode*/,
                                    const char *maxCallTime) const {
    if (const int code = checkVoiceVerifyCode(outData, appId, to, verifyCode)) return code;
    Operation op(kKind);
    bindCall(op, *outData, {kRoot, to, playTimes, appId, [=](XmlBody &body) {
                                body.element("verifyCode", verifyCode)
                                    .optionalElement("displayNum", displayNum)
                                    .optionalElement("respUrl", respUrl)
                                    .optionalElement("lang", lang)
                                    .optionalElement("welcomePrompt", welcomePrompt)
                                    .optionalElement("maxCallTime", maxCallTime);
                            }});
    return runOperation(op);
}
