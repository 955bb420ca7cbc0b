/*
 * Turns the library's fixed-size result structs into ordered JSON records for printing. Each
 * record starts with code and message from statusOf, and the operation's own fields follow in the
 * order they are added, which is the order both outputs show. Text goes through fieldText, so a
 * field that fills its whole width without a zero byte is still read within bounds. The functions
 * copy what they need, so a record does not depend on its struct afterwards.
 */
#include "Records.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace quilvo_cli {
namespace {

template <class Result>
Record statusOf(const Result &result) {
    // The code is the struct's own; OperationResult later replaces it with the export's return
    // value.
    return {{"code", result.statusCode}, {"message", fieldText(result.statusMsg)}};
}

using TextFields = std::initializer_list<std::pair<const char *, std::string>>;

template <class Result>
Record statusWith(const Result &result, TextFields fields) {
    Record record = statusOf(result);
    // The initializer list is a view of the caller's temporaries, which last until this function
    // returns, so the texts are copied into the record here.
    for (const auto &[name, text] : fields) record[name] = text;
    return record;
}

// The fields of SubAccountInfo, which SubAccountResult repeats in place.
template <class Info>
void addSubAccountFields(Record &record, const Info &info) {
    // One template serves both struct types, so a field named here must exist under the same name
    // in both. They must be char arrays, as fieldText takes its limit from the array's size.
    record["subAccountSid"] = fieldText(info.subAccountSid);
    record["subToken"] = fieldText(info.subToken);
    record["voipAccount"] = fieldText(info.voipAccount);
    record["voipPwd"] = fieldText(info.voipPwd);
    record["dateCreated"] = fieldText(info.dateCreated);
    record["friendlyName"] = fieldText(info.friendlyName);
}

}  // namespace

Record accountRecord(const AccountInfoResult &result) {
    Record record = statusOf(result);
    record["friendlyName"] = fieldText(result.friendlyName);
    record["dateCreated"] = fieldText(result.dateCreated);
    record["dateUpdated"] = fieldText(result.dateUpdated);
    record["type"] = result.type;
    record["status"] = result.status;
    record["balance"] = result.balance;
    return record;
}

Record subAccountRecord(const SubAccountResult &result) {
    Record record = statusOf(result);
    addSubAccountFields(record, result);
    return record;
}

// filled bounds the loop, while count is passed on as the library reported it and may differ. The
// caller must pass no more entries than subAccounts holds; with 0 the array stays empty.
Record subAccountListRecord(const SubAccountListResult &result, int filled) {
    Record record = statusOf(result);
    record["count"] = result.count;
    // Made an array explicitly: a default Record is null, and without entries printBlock would
    // show null instead of a list of 0.
    Record entries = Record::array();
    for (int i = 0; i < filled; ++i) {
        Record entry = Record::object();
        addSubAccountFields(entry, result.subAccounts[i]);
        entries.push_back(entry);
    }
    record["subAccounts"] = entries;
    return record;
}

Record billRecord(const BillRecordsResult &result) {
    return statusWith(result,
                      {{"downurl", fieldText(result.downurl)}, {"token", fieldText(result.token)}});
}

Record smsRecord(const TemplateSMSResult &result) {
    return statusWith(result, {{"smsMessageSid", fieldText(result.smsMessageSid)},
                               {"dateCreated", fieldText(result.dateCreated)}});
}

Record callRecord(const CallResult &result) {
    return statusWith(result, {{"callSid", fieldText(result.callSid)},
                               {"dateCreated", fieldText(result.dateCreated)}});
}

Record ivrRecord(const IvrDialResult &result) {
    // callSid is read after a failure as well; a struct zeroed beforehand then gives an empty
    // text.
    return statusWith(result, {{"callSid", fieldText(result.callSid)}});
}

}  // namespace quilvo_cli
