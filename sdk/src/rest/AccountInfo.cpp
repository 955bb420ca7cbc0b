// queryAccountInfo: the main account's state, a GET without a body.
#include <tinyxml2.h>

#include <cstring>

#include "QuilvoRestSDK.h"
#include "rest/ArgumentChecks.h"
#include "rest/Operation.h"
#include "rest/ReplyXml.h"
#include "rest/TRestClient.h"
#include "text/FixedText.h"
#include "text/HostText.h"

namespace {

constexpr const char *kName = "TRestClient::synQueryAccountInfo";
constexpr OperationKind kKind{kName, HTTP_METHOD_GET, "/AccountInfo?sig=", kLogAlways, kLogAlways};

// The first matching name wins; texts stay as the reply gives them.
void readAccount(const tinyxml2::XMLElement &account, AccountInfoResult &out) {
    // Elements with a name not listed here are skipped, and a field whose element is absent keeps
    // the zero it had from the memset.
    forEachChildWithText(account, [&](const tinyxml2::XMLElement &child, const char *text) {
        if (nameIs(child, "friendlyName")) {
            copyField(out.friendlyName, text);
        } else if (nameIs(child, "dateCreated")) {
            copyField(out.dateCreated, text);
        } else if (nameIs(child, "dateUpdated")) {
            copyField(out.dateUpdated, text);
        } else if (nameIs(child, "type")) {
            out.type = decimalInt(text);
        } else if (nameIs(child, "status")) {
            out.status = decimalInt(text);
        } else if (nameIs(child, "balance")) {
            out.balance = decimalDouble(text);
        }
    });
}

void logSummary(const AccountInfoResult &out) {
    QX_LOG(3, kTagRest,
           hostText("%s，statusCode=%d,statusMsg=%s,dateCreated=%s,dateUpdated=%s,"
                    "friendlyName=%s,type=%d,status=%d,balance=%lf")
               .c_str(),
           kName, out.statusCode, out.statusMsg, out.dateCreated, out.dateUpdated, out.friendlyName,
           out.type, out.status, out.balance);
}

}  // namespace

// Gives QUILVO_OK or QUILVO_ERR_NULL; the record is the one argument this operation takes, so
// nothing else needs a test.
int TRestClient::checkQueryAccountInfo(const AccountInfoResult *outData) {
    return checkOutData(kName, outData);
}

int TRestClient::synQueryAccountInfo(AccountInfoResult *outData) const {
    // Relies on QUILVO_OK being zero: any other code ends the call before the memset could write
    // through a null pointer.
    if (const int code = checkQueryAccountInfo(outData)) return code;
    // Clears what an earlier call left in the record, so stale values cannot pass for this
    // reply's.
    std::memset(outData, 0, sizeof *outData);

    Operation op(kKind);
    op.record(*outData);
    // Captures the pointer, not the record, so the values land directly in the caller's struct.
    op.readElement = [outData](const tinyxml2::XMLElement &element) {
        if (nameIs(element, "Account")) readAccount(element, *outData);
    };
    // Reads the record when it is invoked, not when it is set here, so it logs what the reply has
    // filled in by then.
    op.summary = [outData] { logSummary(*outData); };
    return runOperation(op);
}
