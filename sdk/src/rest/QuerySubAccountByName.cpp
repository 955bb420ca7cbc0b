// querySubAccount: one sub-account of the application, looked up by the
// caller's friendly name as given.
#include "rest/Operation.h"
#include "rest/SubAccountByName.h"
#include "rest/TRestClient.h"

namespace {

constexpr OperationKind kKind{"TRestClient::synQuerySubAccountByName", HTTP_METHOD_POST,
                              "/QuerySubAccountByName?sig=", 1, 1};

}  // namespace

int TRestClient::checkQuerySubAccountByName(const SubAccountResult *outData, const char *appId,
                                            const char *friendlyName) {
    return checkSubAccountByName(kKind.name, outData, appId, friendlyName);
}

int TRestClient::synQuerySubAccountByName(SubAccountResult *outData, const char *appId,
                                          const char *friendlyName) const {
    return runSubAccountByName(kKind, NameOnTheWire::AsGiven, outData, appId, friendlyName);
}
