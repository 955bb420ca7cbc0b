// ivrDial: an outbound dial of the IVR service. Its vocabulary is its own: a
// "Request" root, "Appid", and the dial's settings as attributes.
#include <cstring>

#include "QuilvoRestSDK.h"
#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/ReplyXml.h"
#include "rest/TRestClient.h"
#include "rest/XmlBody.h"
#include "text/HostText.h"

namespace {

constexpr const char *kName = "TRestClient::synIvrDial";
constexpr OperationKind kKind{kName, HTTP_METHOD_POST, "/ivr/dial?sig=", kLogAlways, kLogAlways};

void composeDial(XmlBody &body, const char *appId, const char *number, const char *userdata,
                 bool record, const char *disnumber) {
    // The dial's data are attributes, so "<Dial" is left open here and closed by the last raw
    // call; every attribute has to be added between the two.
    body.raw("<?xml version='1.0' encoding='utf-8'?><Request>")
        .element("Appid", appId)
        .raw("<Dial")
        .attribute("number", number);
    // Null leaves the attribute out; an empty text is not null and is still passed to attribute.
    if (userdata != nullptr) body.attribute("userdata", userdata);
    // Written in both cases, so the request states "false" outright instead of omitting it.
    body.attribute("record", record ? "true" : "false");
    if (disnumber != nullptr) body.attribute("disnumber", disnumber);
    body.raw("></Dial></Request>");
}

void logSummary(const IvrDialResult &out) {
    QX_LOG(3, kTagRest, hostText("%s，statusCode=%d,statusMsg=%s,callSid=%s").c_str(), kName,
           out.statusCode, out.statusMsg, out.callSid);
}

}  // namespace

int TRestClient::checkIvrDial(const IvrDialResult *outData, const char *appId, const char *number) {
    if (const int code = checkOutData(kName, outData)) return code;
    if (anyNull({{"number", number}, {"appId", appId}}))
        return missingArgument(kName, "number=NULL,appId=NULL");
    // Both texts are known to be non-null here, which anyEmpty and the %s arguments depend on.
    if (anyEmpty({{"number", number}, {"appId", appId}})) {
        QX_LOG(1, kTagRest, "%s ERR_NULL,to=%s,appId=%s", kName, number, appId);
        return QUILVO_ERR_NULL;
    }
    return QUILVO_OK;
}

int TRestClient::synIvrDial(IvrDialResult *outData, const char *appId, const char *number,
                            const char *userdata, bool record, const char *disnumber) const {
    // Only outData, appId and number are required; userdata and disnumber may be null, and
    // composeDial then omits them.
    if (const int code = checkIvrDial(outData, appId, number)) return code;
    // Leaves callSid an empty string if the reply brings none.
    std::memset(outData, 0, sizeof *outData);

    Operation op(kKind);
    op.record(*outData);
    // The copy covers the pointers and the record flag, not the texts behind the pointers, which
    // must outlive the composing of the body.
    op.composeBody = [=](XmlBody &body) {
        composeDial(body, appId, number, userdata, record, disnumber);
        return QUILVO_OK;
    };
    // The call id is a direct child of "Response".
    op.readElement = textElementReader(textField("callSid", outData->callSid));
    op.summary = [outData] { logSummary(*outData); };
    return runOperation(op);
}
