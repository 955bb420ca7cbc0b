// Runs any of the nine exported operations on records that show every byte
// the library wrote: the record is its own heap block filled with a marker,
// the list's array has a guard entry on each side of its `offset` entries.
// The fault text says what the library did wrong; empty when nothing.
//
//   const auto probe = testing_support::probeOperation(2, {{"name"}, 3, true});
//   EXPECT_EQ("", probe.fault) << testing_support::kOperationNames[2];
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuilvoRestSDK.h"

namespace testing_support {

constexpr int kOperationCount = 9;
inline const char *const kOperationNames[kOperationCount] = {
    "queryAccountInfo", "createSubAccount", "getSubAccounts", "querySubAccount", "billRecords",
    "sendTemplateSMS",  "landingCall",      "voiceVerify",    "ivrDial"};

struct ProbeArguments {
    // The caller's texts in order; "x" stands in for a missing one.
    std::vector<std::string> texts;
    int offset = 3;
    bool withArray = true;

    const char *at(std::size_t i) const { return i < texts.size() ? texts[i].c_str() : "x"; }
};

struct ProbeResult {
    int code = 0;
    std::string fault;
};

namespace probe_detail {

constexpr unsigned char kUntouched = 0xA5;

struct Field {
    const char *name;
    const char *at;
    std::size_t width;
};

#define QUILVO_PROBE_FIELD(record, member) \
    Field { #member, (record).member, sizeof((record).member) }

inline std::string unterminated(const std::vector<Field> &fields) {
    for (const Field &f : fields) {
        if (std::memchr(f.at, 0, f.width) == nullptr) {
            return std::string(f.name) + " is not terminated within its width";
        }
    }
    return "";
}

inline bool untouched(const void *bytes, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        if (p[i] != kUntouched) return false;
    }
    return true;
}

template <class Record>
std::unique_ptr<Record> freshRecord() {
    auto record = std::make_unique<Record>();
    std::memset(static_cast<void *>(record.get()), kUntouched, sizeof(Record));
    return record;
}

// Codes that must leave the record as it was.
inline bool leavesRecord(int code) {
    return code == QUILVO_ERR_NULL || code == QUILVO_ERR_NO_CLIENT;
}

// An argument error or a missing client leaves the record as it was; any
// other outcome is stored in statusCode and leaves every text terminated.
template <class Record>
ProbeResult runOn(const std::function<int(Record *)> &call,
                  const std::function<std::vector<Field>(const Record &)> &fieldsOf) {
    auto record = freshRecord<Record>();
    ProbeResult result;
    result.code = call(record.get());
    if (leavesRecord(result.code)) {
        if (!untouched(record.get(), sizeof(Record))) result.fault = "the record was written";
        return result;
    }
    if (record->statusCode != result.code) result.fault = "statusCode differs from the result";
    if (result.fault.empty()) result.fault = unterminated(fieldsOf(*record));
    return result;
}

inline std::vector<Field> entryFields(const SubAccountInfo &e) {
    return {QUILVO_PROBE_FIELD(e, subAccountSid), QUILVO_PROBE_FIELD(e, subToken),
            QUILVO_PROBE_FIELD(e, voipAccount),   QUILVO_PROBE_FIELD(e, voipPwd),
            QUILVO_PROBE_FIELD(e, dateCreated),   QUILVO_PROBE_FIELD(e, friendlyName)};
}

inline std::string listFault(const SubAccountListResult &record, const SubAccountInfo *owned,
                             const std::vector<SubAccountInfo> &entries) {
    if (record.subAccounts != owned) return "subAccounts pointer changed";
    if (!untouched(&entries.front(), sizeof(SubAccountInfo)) ||
        !untouched(&entries.back(), sizeof(SubAccountInfo))) {
        return "an entry outside the offset was written";
    }
    for (std::size_t j = 1; j + 1 < entries.size(); ++j) {
        if (untouched(&entries[j], sizeof(SubAccountInfo))) continue;
        const std::string fault = unterminated(entryFields(entries[j]));
        if (!fault.empty()) return "entry " + std::to_string(j - 1) + ": " + fault;
    }
    return unterminated({QUILVO_PROBE_FIELD(record, statusMsg)});
}

inline ProbeResult listSubAccounts(const ProbeArguments &a) {
    const std::size_t owned = a.offset > 0 ? static_cast<std::size_t>(a.offset) : 0;
    std::vector<SubAccountInfo> entries(owned + 2);
    std::memset(static_cast<void *>(entries.data()), kUntouched,
                entries.size() * sizeof(SubAccountInfo));
    SubAccountInfo *array = a.withArray ? entries.data() + 1 : nullptr;
    auto record = freshRecord<SubAccountListResult>();
    record->subAccounts = array;
    ProbeResult result;
    result.code = getSubAccounts(record.get(), 1, a.offset);
    if (leavesRecord(result.code)) {
        if (record->subAccounts != array ||
            !untouched(&record->statusCode, sizeof record->statusCode) ||
            !untouched(record->statusMsg, sizeof record->statusMsg) ||
            !untouched(&record->count, sizeof record->count) ||
            !untouched(entries.data(), entries.size() * sizeof(SubAccountInfo))) {
            result.fault = "the record was written";
        }
        return result;
    }
    if (record->statusCode != result.code) {
        result.fault = "statusCode differs from the result";
    }
    if (result.fault.empty()) result.fault = listFault(*record, array, entries);
    return result;
}

}  // namespace probe_detail

inline ProbeResult probeOperation(int which, const ProbeArguments &a) {
    using namespace probe_detail;
    const auto account = [](const AccountInfoResult &r) {
        return std::vector<Field>{
            QUILVO_PROBE_FIELD(r, statusMsg), QUILVO_PROBE_FIELD(r, dateCreated),
            QUILVO_PROBE_FIELD(r, dateUpdated), QUILVO_PROBE_FIELD(r, friendlyName)};
    };
    const auto subAccount = [](const SubAccountResult &r) {
        return std::vector<Field>{
            QUILVO_PROBE_FIELD(r, statusMsg),   QUILVO_PROBE_FIELD(r, subAccountSid),
            QUILVO_PROBE_FIELD(r, subToken),    QUILVO_PROBE_FIELD(r, voipAccount),
            QUILVO_PROBE_FIELD(r, voipPwd),     QUILVO_PROBE_FIELD(r, dateCreated),
            QUILVO_PROBE_FIELD(r, friendlyName)};
    };
    const auto call = [](const CallResult &r) {
        return std::vector<Field>{QUILVO_PROBE_FIELD(r, statusMsg),
                                  QUILVO_PROBE_FIELD(r, dateCreated),
                                  QUILVO_PROBE_FIELD(r, callSid)};
    };
    switch (which) {
        case 0:
            return runOn<AccountInfoResult>(
                [](AccountInfoResult *r) { return queryAccountInfo(r); }, account);
        case 1:
            return runOn<SubAccountResult>(
                [&](SubAccountResult *r) { return createSubAccount(r, a.at(0)); }, subAccount);
        case 2:
            return listSubAccounts(a);
        case 3:
            return runOn<SubAccountResult>(
                [&](SubAccountResult *r) { return querySubAccount(r, a.at(0)); }, subAccount);
        case 4:
            return runOn<BillRecordsResult>(
                [&](BillRecordsResult *r) { return billRecords(r, a.at(0), a.at(1)); },
                [](const BillRecordsResult &r) {
                    return std::vector<Field>{QUILVO_PROBE_FIELD(r, statusMsg),
                                              QUILVO_PROBE_FIELD(r, downurl),
                                              QUILVO_PROBE_FIELD(r, token)};
                });
        case 5:
            return runOn<TemplateSMSResult>(
                [&](TemplateSMSResult *r) {
                    const char *const data[] = {a.at(2), a.at(3)};
                    return sendTemplateSMS(r, a.at(0), a.at(1), data, 2);
                },
                [](const TemplateSMSResult &r) {
                    return std::vector<Field>{QUILVO_PROBE_FIELD(r, statusMsg),
                                              QUILVO_PROBE_FIELD(r, dateCreated),
                                              QUILVO_PROBE_FIELD(r, smsMessageSid)};
                });
        case 6:
            return runOn<CallResult>(
                [&](CallResult *r) {
                    return landingCall(r, a.at(0), a.at(1), a.at(2), 2, a.at(3), a.at(4), a.at(5),
                                       a.at(6), a.at(7), a.at(8), a.at(9), a.at(10));
                },
                call);
        case 7:
            return runOn<CallResult>(
                [&](CallResult *r) {
                    return voiceVerify(r, a.at(0), a.at(1), 2, a.at(2), a.at(3), a.at(4), a.at(5),
                                       a.at(6), a.at(7));
                },
                call);
        default:
            return runOn<IvrDialResult>(
                [&](IvrDialResult *r) { return ivrDial(r, a.at(0), a.at(1), true, a.at(2)); },
                [](const IvrDialResult &r) {
                    return std::vector<Field>{QUILVO_PROBE_FIELD(r, statusMsg),
                                              QUILVO_PROBE_FIELD(r, callSid)};
                });
    }
}

#undef QUILVO_PROBE_FIELD

}  // namespace testing_support
