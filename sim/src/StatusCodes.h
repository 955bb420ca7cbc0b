// The simulator's own platform codes: one table, so the README, the replies
// and the tests cannot drift apart.
#pragma once

namespace quilvo_sim {

enum class SimStatus {
    kOk,
    kWrongMethod,
    kUnknownAccount,
    kMissingSig,
    kBadAuthorization,
    kSigMismatch,
    kBadTimestamp,
    kStaleTimestamp,
    kMalformedBody,
    kWrongBodyRoot,
    kMissingElement,
    kUnknownAppId,
    kBadPaging,
    kNotUtf8,
    kUnknownTemplate,
    kDuplicateFriendlyName,
    kSubAccountNotFound,
    kBadBillDate,
    kBadRecordFlag,
    kInternalError,
};

// The last enumerator, for walks over the whole table.
constexpr SimStatus kLastStatus = SimStatus::kInternalError;

struct StatusInfo {
    SimStatus status;
    const char *code;     // six digits, as sent in statusCode
    const char *message;  // UTF-8, as sent in statusMsg
};

const StatusInfo &statusInfo(SimStatus status);

}  // namespace quilvo_sim
