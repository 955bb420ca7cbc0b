// Each result record as a Record: "code" and "message" from its status
// fields, then its own fields. A new operation adds its printer here.
#pragma once

#include "Output.h"
#include "QuilvoRestSDK.h"

namespace quilvo_cli {

Record accountRecord(const AccountInfoResult &result);
Record subAccountRecord(const SubAccountResult &result);
// filled: how many entries of result.subAccounts the library wrote.
Record subAccountListRecord(const SubAccountListResult &result, int filled);
Record billRecord(const BillRecordsResult &result);
Record smsRecord(const TemplateSMSResult &result);
Record callRecord(const CallResult &result);
Record ivrRecord(const IvrDialResult &result);

}  // namespace quilvo_cli
