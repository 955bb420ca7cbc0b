// sendTemplateSMS: a short message from one of the application's templates.
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <string>

#include "QuilvoRestSDK.h"
#include "log/ErrorDetail.h"
#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/ReplyXml.h"
#include "rest/TRestClient.h"
#include "rest/XmlBody.h"
#include "text/HostText.h"

namespace {

constexpr const char *kName = "TRestClient::synSendTemplateSMS";
constexpr OperationKind kKind{kName, HTTP_METHOD_POST, "/SMS/TemplateSMS?sig=", 1, 1};

// The index counts from 0, so a null second entry is recorded as "dataArr[1] is null". The code
// returned here travels back through composeDatas and the composeBody callback.
int nullDataEntry(int index, const char *const *dataArr) {
    // The array's address as an unsigned number: a pointer must not meet %d.
    QX_LOG(3, kTagRest, "%s,toArr[i] is ERR_NULL,i=%d,dataArr=%" PRIuPTR, kName, index,
           reinterpret_cast<std::uintptr_t>(dataArr));
    setErrorDetail("dataArr[" + std::to_string(index) + "] is null");
    return QUILVO_ERR_NULL;
}

// Null dataArr: no data list at all; a count of 0 or less: an empty one.
int composeDatas(XmlBody &body, const char *const *dataArr, int dataCount) {
    // Null leaves the datas element out altogether, while a count of 0 or -1 skips the loop and
    // still writes its start and end tags with nothing between.
    if (dataArr == nullptr) return QUILVO_OK;
    body.raw("<datas>");
    for (int i = 0; i < dataCount; ++i) {
        // Stops with the datas element still open, so the body is incomplete whenever this code is
        // returned.
        if (dataArr[i] == nullptr) return nullDataEntry(i, dataArr);
        // Data entries are converted from the host code page to UTF-8; to, templateId and appId
        // are escaped but keep the caller's bytes.
        body.convertedElement("data", dataArr[i]);
    }
    body.raw("</datas>");
    return QUILVO_OK;
}

void logSummary(const TemplateSMSResult &out) {
    QX_LOG(3, kTagRest,
           hostText("%s，statusCode=%d,statusMsg=%s,dateCreated=%s,smsMessageSid=%s").c_str(),
           kName, out.statusCode, out.statusMsg, out.dateCreated, out.smsMessageSid);
}

}  // namespace

int TRestClient::checkSendTemplateSMS(const TemplateSMSResult *outData, const char *appId,
                                      const char *to, const char *templateId) {
    if (const int code = checkOutData(kName, outData)) return code;
    // Nulls are ruled out first, so the empty-text branch below can print all three with %s.
    if (anyNull({{"to", to}, {"templateId", templateId}, {"appId", appId}}))
        return missingArgument(kName, "to,templateId,appId");
    if (anyEmpty({{"to", to}, {"templateId", templateId}, {"appId", appId}})) {
        QX_LOG(1, kTagRest, "%s, ERR_NULL,to=%s,templateId=%s,appId=%s", kName, to, templateId,
               appId);
        return QUILVO_ERR_NULL;
    }
    return QUILVO_OK;
}

int TRestClient::synSendTemplateSMS(TemplateSMSResult *outData, const char *appId, const char *to,
                                    const char *templateId, const char *const *dataArr,
                                    int dataCount) const {
    if (const int code = checkSendTemplateSMS(outData, appId, to, templateId)) return code;
    // Cleared after the checks, because outData may be null until then. A call refused by them
    // leaves the record as it was.
    std::memset(outData, 0, sizeof *outData);

    Operation op(kKind);
    op.record(*outData);
    // Copies the pointers, not the texts: the caller's strings and dataArr must stay valid until
    // runOperation returns.
    op.composeBody = [=](XmlBody &body) {
        body.raw("<?xml version='1.0' encoding='utf-8'?><TemplateSMS>")
            .element("to", to)
            .element("templateId", templateId)
            .element("appId", appId);
        if (const int code = composeDatas(body, dataArr, dataCount)) return code;
        body.raw("</TemplateSMS>");
        return QUILVO_OK;
    };
    op.readElement =
        fieldsElementReader("TemplateSMS", {textField("smsMessageSid", outData->smsMessageSid),
                                            textField("dateCreated", outData->dateCreated)});
    // Reads the record when the summary is called, not now, while it is still all zeros.
    op.summary = [outData] { logSummary(*outData); };
    return runOperation(op);
}
