// landingCall: a call that plays a recorded or synthesised announcement.
#include "QuilvoRestSDK.h"
#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/TRestClient.h"
#include "rest/VoiceCall.h"
#include "rest/XmlBody.h"

namespace {

constexpr const char *kName = "TRestClient::synLandingCalls";
constexpr const char *kRoot = "LandingCall";
constexpr OperationKind kKind{kName, HTTP_METHOD_POST, "/Calls/LandingCalls?sig=", 1, 1};

}  // namespace

int TRestClient::checkLandingCalls(const CallResult *outData, const char *appId, const char *to) {
    // The record is tested first, and its failure hides any fault in the other arguments.
    if (const int code = checkOutData(kName, outData)) return code;
    // The log line names both arguments whichever is null; the error detail tells them apart. A
    // null appId with a valid to gives "appId is null: call setAppId after init".
    if (anyNull({{"to", to}, {"appId", appId}}))
        return missingArgument(kName, "to=NULL,appId=NULL");
    // Empty texts are logged by value, which is possible only now that neither is null: an empty
    // to with appId "a1" logs "to=,appId=a1".
    if (anyEmpty({{"to", to}, {"appId", appId}})) {
        QX_LOG(1, kTagRest, "%s ERR_NULL,to=%s,appId=%s", kName, to, appId);
        return QUILVO_ERR_NULL;
    }
    return QUILVO_OK;
}

int TRestClient::synLandingCalls(CallResult *outData, const char *appId, const char *to,
                                 const char *mediaName, const char *mediaTxt, int playTimes,
                                 const char *displayNum, const char *respUrl, const char *userData,
                                 const char *txtSpeed, const char *txtVolume, const char *txtPitch,
                                 const char *txtBgsound, const char *playMode) const {
    // Covers outData, appId and to; playTimes goes on to bindCall without a range test here, and
    // the remaining texts are not examined either.
    if (const int code = checkLandingCalls(outData, appId, to)) return code;
    Operation op(kKind);
    // Only the announcement texts are converted; the rest go in the caller's bytes.
    bindCall(op, *outData, {kRoot, to, playTimes, appId, [=](XmlBody &body) {
                                // These pointers are captured by value while the texts stay the
                                // caller's, so they must remain valid until the body is written.
                                // The elements are added in the order of this chain.
                                body.optionalConvertedElement("mediaName", mediaName)
                                    .optionalConvertedElement("mediaTxt", mediaTxt)
                                    .optionalElement("displayNum", displayNum)
                                    .optionalElement("respUrl", respUrl)
                                    .optionalElement("userData", userData)
                                    .optionalElement("txtSpeed", txtSpeed)
                                    .optionalElement("txtVolume", txtVolume)
                                    .optionalElement("txtPitch", txtPitch)
                                    .optionalElement("txtBgsound", txtBgsound)
                                    .optionalElement("playMode", playMode);
                            }});
    // Comes after bindCall, because until then op holds nothing but the kind: the record, the root
    // name and the body texts reach it there.
    return runOperation(op);
}
