// billRecords: where the application's bill records can be downloaded.
#include <tinyxml2.h>

#include <cstring>

#include "QuilvoRestSDK.h"
#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/ReplyXml.h"
#include "rest/TRestClient.h"
#include "rest/XmlBody.h"
#include "text/FixedText.h"
#include "text/HostText.h"

namespace {

constexpr const char *kName = "TRestClient::synGetBillRecordsURL";
constexpr OperationKind kKind{kName, HTTP_METHOD_POST, "/BillRecords?sig=", kLogAlways, kLogAlways};

void readBillElement(const tinyxml2::XMLElement &element, BillRecordsResult &out) {
    const char *text = element.GetText();
    // An element without text leaves its field as the memset set it, an empty string.
    if (text == nullptr) return;
    if (nameIs(element, "downurl")) {
        copyField(out.downurl, text);
    } else if (nameIs(element, "token")) {
        copyField(out.token, text);
    }
}

// The token stays out of it.
void logSummary(const BillRecordsResult &out) {
    QX_LOG(3, kTagRest, hostText("%s，statusCode=%d,statusMsg=%s,downurl=%s").c_str(), kName,
           out.statusCode, out.statusMsg, out.downurl);
}

}  // namespace

int TRestClient::checkGetBillRecordsURL(const BillRecordsResult *outData, const char *appId,
                                        const char *date) {
    if (const int code = checkOutData(kName, outData)) return code;
    // One fixed log text serves whichever of the two is null; the error detail names the exact
    // one. With both null it says "date is null", since date is listed first.
    if (anyNull({{"date", date}, {"appId", appId}}))
        return missingArgument(kName, "date=NULL,appId=NULL");
    // Must follow the null test: anyEmpty reads the first byte of each value, and the log line
    // prints both with %s.
    if (anyEmpty({{"date", date}, {"appId", appId}})) {
        QX_LOG(1, kTagRest, "%s ERR_NULL,date=%s,appId=%s", kName, date, appId);
        return QUILVO_ERR_NULL;
    }
    return QUILVO_OK;
}

int TRestClient::synGetBillRecordsURL(BillRecordsResult *outData, const char *appId,
                                      const char *date, const char *keywords) const {
    if (const int code = checkGetBillRecordsURL(outData, appId, date)) return code;
    // Reached only once the arguments have passed, so a rejected call leaves the caller's record
    // as it was.
    std::memset(outData, 0, sizeof *outData);

    Operation op(kKind);
    op.record(*outData);
    // Copies the pointers, not the texts, so the caller's strings must stay valid until the body
    // has been composed.
    op.composeBody = [appId, date, keywords](XmlBody &body) {
        // keywords is the one text the check above does not cover, hence optionalElement where the
        // others use element.
        body.raw("<?xml version='1.0' encoding='utf-8'?><BillRecords>")
            .element("appId", appId)
            .element("date", date)
            .optionalElement("keywords", keywords)
            .raw("</BillRecords>");
        return QUILVO_OK;
    };
    op.readElement = [outData](const tinyxml2::XMLElement &element) {
        readBillElement(element, *outData);
    };
    // Set before the reply exists; the values are read from the record when the summary is called.
    op.summary = [outData] { logSummary(*outData); };
    return runOperation(op);
}
