/*
 * Runs a sub-account operation whose request carries a friendly name and an application id. The
 * arguments are checked, the record is cleared, and an Operation made of lambdas goes to
 * runOperation, which calls them in the order body, reply elements, summary. The lambdas keep the
 * caller's pointers and not copies; that works because runOperation has finished with them before
 * the method returns.
 */
#include "rest/SubAccountByName.h"

#include <tinyxml2.h>

#include <cstring>

#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/ReplyXml.h"
#include "rest/SubAccountFields.h"
#include "rest/TRestClient.h"
#include "rest/XmlBody.h"
#include "text/FixedText.h"
#include "text/HostText.h"

namespace {

void composeBody(XmlBody &body, NameOnTheWire form, const char *appId, const char *friendlyName) {
    body.raw("<?xml version='1.0' encoding='utf-8'?><SubAccount>");
    if (form == NameOnTheWire::Utf8) {
        body.optionalConvertedElement("friendlyName", friendlyName);
    } else {
        body.element("friendlyName", friendlyName);
    }
    body.element("appId", appId).raw("</SubAccount>");
}

void readSubAccount(const tinyxml2::XMLElement &element, SubAccountResult &out,
                    const char *friendlyName) {
    const auto fields = subAccountFields(out);
    copyTextFields(element, fields.data(), kSubAccountFieldsBeforeName);
    // Runs only when a SubAccount element arrives; without one the name stays empty like the other
    // fields.
    copyField(out.friendlyName, friendlyName);
}

// The token and the VoIP password stay out of it.
void logSummary(const char *method, const SubAccountResult &out) {
    QX_LOG(3, kTagRest,
           hostText("%s，statusCode=%d,statusMsg=%s,dateCreated=%s,subAccountSid=%s,"
                    "voipAccount=%s,friendlyName=%s")
               .c_str(),
           method, out.statusCode, out.statusMsg, out.dateCreated, out.subAccountSid,
           out.voipAccount, out.friendlyName);
}

}  // namespace

int checkSubAccountByName(const char *method, const SubAccountResult *outData, const char *appId,
                          const char *friendlyName) {
    if (const int code = checkOutData(method, outData)) return code;
    // The null test stands before the empty test because the line logged there prints both values
    // with %s.
    if (anyNull({{"friendlyName", friendlyName}, {"appId", appId}}))
        return missingArgument(method, "friendlyName,appId");
    if (anyEmpty({{"friendlyName", friendlyName}, {"appId", appId}})) {
        QX_LOG(1, kTagRest, "%s, ERR_NULL,friendlyName=%s,appId=%s", method, friendlyName, appId);
        return QUILVO_ERR_NULL;
    }
    return QUILVO_OK;
}

int TRestClient::runSubAccountByName(const OperationKind &kind, NameOnTheWire form,
                                     SubAccountResult *outData, const char *appId,
                                     const char *friendlyName) const {
    if (const int code = checkSubAccountByName(kind.name, outData, appId, friendlyName)) {
        return code;
    }
    // Fields the reply leaves out then read as empty strings. A call refused by the checks returns
    // before this, and its record keeps what it held.
    std::memset(outData, 0, sizeof *outData);

    Operation op(kind);
    op.record(*outData);
    op.composeBody = [form, appId, friendlyName](XmlBody &body) {
        composeBody(body, form, appId, friendlyName);
        // Returning QUILVO_OK does not vouch for the size: buildRequest asks the body afterwards
        // whether it overflowed and then ends the call with QUILVO_ERR_CODING.
        return QUILVO_OK;
    };
    op.readElement = [outData, friendlyName](const tinyxml2::XMLElement &element) {
        if (nameIs(element, "SubAccount")) readSubAccount(element, *outData, friendlyName);
    };
    op.summary = [&kind, outData] { logSummary(kind.name, *outData); };
    return runOperation(op);
}
