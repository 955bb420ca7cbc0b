// createSubAccount: a new sub-account under the application, named in UTF-8.
#include "rest/Operation.h"
#include "rest/SubAccountByName.h"
#include "rest/TRestClient.h"

namespace {

// The check passes on only the name from this kind and the call passes the whole of it, so both go
// by the same method name.
constexpr OperationKind kKind{"TRestClient::synCreateSubAccount", HTTP_METHOD_POST,
                              "/SubAccounts?sig=", 1, 1};

}  // namespace

int TRestClient::checkCreateSubAccount(const SubAccountResult *outData, const char *appId,
                                       const char *friendlyName) {
    return checkSubAccountByName(kKind.name, outData, appId, friendlyName);
}

int TRestClient::synCreateSubAccount(SubAccountResult *outData, const char *appId,
                                     const char *friendlyName) const {
    // NameOnTheWire::Utf8 selects the encoding of friendlyName, which is handed on here just as
    // the caller gave it.
    return runSubAccountByName(kKind, NameOnTheWire::Utf8, outData, appId, friendlyName);
}
