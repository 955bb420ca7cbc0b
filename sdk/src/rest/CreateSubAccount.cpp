// createSubAccount: a new sub-account under the application, named in UTF-8.
#include "rest/Operation.h"
#include "rest/SubAccountByName.h"
#include "rest/TRestClient.h"

namespace {

constexpr OperationSpec kSpec{"TRestClient::synCreateSubAccount", HTTP_METHOD_POST,
                              "/SubAccounts?sig=", 1, 1};

}  // namespace

int TRestClient::checkCreateSubAccount(const SubAccountResult *outData, const char *appId,
                                       const char *friendlyName) {
    return checkSubAccountByName(kSpec.name, outData, appId, friendlyName);
}

int TRestClient::synCreateSubAccount(SubAccountResult *outData, const char *appId,
                                     const char *friendlyName) const {
    return runSubAccountByName(kSpec, NameOnTheWire::Utf8, outData, appId, friendlyName);
}
