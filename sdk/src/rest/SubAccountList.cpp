// getSubAccounts: one page of the application's sub-accounts into the
// caller's array. No summary line.
#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

#include "QuilvoRestSDK.h"
#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/ReplyXml.h"
#include "rest/SubAccountFields.h"
#include "rest/TRestClient.h"
#include "rest/XmlBody.h"

namespace {

// Shared by the kind and the static check, so that the lines of both start with the same method
// name.
constexpr const char *kName = "TRestClient::synQuerySubAccounts";
constexpr OperationKind kKind{kName, HTTP_METHOD_POST, "/GetSubAccounts?sig=", 1, 1};
constexpr const char *kEntryName = "SubAccount";

// What the walk learns before the entries are filled.
struct ListReply {
    int elements = 0;
    // Stays 0 when the reply has no totalCount; fillList then writes nothing and the reported
    // count remains 0.
    int total = 0;
    // Points into the reply document, which is cleared once readReply returns. It may be followed
    // in afterWalk, but not after runOperation.
    const tinyxml2::XMLElement *first = nullptr;
};

void readListElement(const tinyxml2::XMLElement &element, ListReply &reply) {
    if (nameIs(element, kEntryName)) {
        // The old value is 0 for the first entry alone, so first stays on it while the counting
        // goes on.
        if (reply.elements++ == 0) reply.first = &element;
    } else if (const char *text = element.GetText();
               text != nullptr && nameIs(element, "totalCount")) {
        reply.total = decimalInt(text);
    }
}

void fillEntry(const tinyxml2::XMLElement &element, SubAccountInfo &entry) {
    // The caller's array needs no preparation: elements missing from the reply leave empty
    // strings.
    std::memset(&entry, 0, sizeof entry);
    const auto fields = subAccountFields(entry);
    copyTextFields(element, fields.data(), fields.size());
}

// count is what the reply reports; at most offset entries are written. The
// counting ignores the case of the name, the step to the next entry does not.
void fillList(const ListReply &reply, int offset, SubAccountListResult &out) {
    // The smaller number wins: 3 entries with a totalCount of 10 give 3, and 3 entries with a
    // totalCount of 2 give 2.
    const int n = std::min(reply.elements, reply.total);
    if (n <= 0) return;
    out.count = n;
    // Without an array the caller still learns the count.
    if (out.subAccounts == nullptr) return;
    // With n = 3 and an offset of 2, two entries are written while count says 3. An offset of 0 or
    // less writes none.
    const int m = std::min(n, offset);
    const tinyxml2::XMLElement *current = reply.first;
    for (int j = 0; j < m && current != nullptr; ++j) {
        fillEntry(*current, out.subAccounts[j]);
        current = current->NextSiblingElement(kEntryName);
    }
}

}  // namespace

int TRestClient::checkQuerySubAccounts(const SubAccountListResult *outData, const char *appId) {
    if (const int code = checkOutData(kName, outData)) return code;
    if (anyNull({{"appId", appId}})) return missingArgument(kName, "appId=NULL");
    if (anyEmpty({{"appId", appId}})) {
        QX_LOG(1, kTagRest, "%s ERR_NULL,appId=%s", kName, appId);
        return QUILVO_ERR_NULL;
    }
    return QUILVO_OK;
}

int TRestClient::synQuerySubAccounts(SubAccountListResult *outData, const char *appId, int startNo,
                                     int offset) const {
    if (const int code = checkQuerySubAccounts(outData, appId)) return code;
    // The record is not cleared as a whole, because subAccounts is the caller's own pointer and
    // must survive. statusCode needs no clearing, since runOperation stores it on every path.
    outData->count = 0;
    std::memset(outData->statusMsg, 0, sizeof outData->statusMsg);

    ListReply reply;
    Operation op(kKind);
    op.record(*outData);
    op.composeBody = [appId, startNo, offset](XmlBody &body) {
        body.raw("<?xml version='1.0' encoding='utf-8'?><SubAccount><startNo>")
            .number(startNo)
            .raw("</startNo><offset>")
            .number(offset)
            .raw("</offset>")
            .element("appId", appId)
            .raw("</SubAccount>");
        return QUILVO_OK;
    };
    op.readElement = [&reply](const tinyxml2::XMLElement &element) {
        readListElement(element, reply);
    };
    op.afterWalk = [&reply, offset, outData](int result) {
        // A positive status code from the reply leaves count at 0 and the array untouched, even if
        // entries came with it.
        if (result == QUILVO_OK) fillList(reply, offset, *outData);
    };
    return runOperation(op);
}
