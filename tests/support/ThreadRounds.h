// The rounds of calls that host threads make in the threaded tests, the same
// against an embedded simulator and one started outside the process.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "QuilvoRestSDK.h"

namespace testing_support {

// One round of the operations a host mixes; the number that failed.
inline int failedCallsOfOneRound() {
    int failed = 0;
    AccountInfoResult account;
    if (queryAccountInfo(&account) != QUILVO_OK) ++failed;
    const char *data[] = {"1234", "5"};
    TemplateSMSResult sms;
    if (sendTemplateSMS(&sms, "13800000000", "1", data, 2) != QUILVO_OK) ++failed;
    BillRecordsResult bill;
    if (billRecords(&bill, "20161110", nullptr) != QUILVO_OK) ++failed;
    return failed;
}

// Codes a call may meet while a configuration is being made: no client yet,
// no account yet, no application id yet.
inline bool whileConfiguring(int code) {
    return code == QUILVO_ERR_NO_CLIENT || code == QUILVO_ERR_SIGN || code == QUILVO_ERR_NULL;
}

// One round of calls while another thread changes the configuration: an
// account query whose answer must be one that known() accepts, and an SMS.
// Adds its successes to `succeeded`; returns what was not expected, or empty.
inline std::string unexpectedWhileConfiguring(const std::function<bool(const char *)> &known,
                                              int &succeeded) {
    std::string unexpected;
    AccountInfoResult account;
    const int code = queryAccountInfo(&account);
    if (code == QUILVO_OK && known(account.friendlyName)) {
        ++succeeded;
    } else if (!whileConfiguring(code)) {
        unexpected = "queryAccountInfo " + std::to_string(code) + " " + account.statusMsg + " " +
                     account.friendlyName;
    }
    const char *data[] = {"1234", "5"};
    TemplateSMSResult sms;
    const int smsCode = sendTemplateSMS(&sms, "13800000000", "1", data, 2);
    if (smsCode == QUILVO_OK) {
        ++succeeded;
    } else if (!whileConfiguring(smsCode)) {
        unexpected = "sendTemplateSMS " + std::to_string(smsCode);
    }
    return unexpected;
}

// A host thread's rounds while another thread changes the configuration:
// `rounds` at least, and on until one of its own calls got through. A call
// made while the configuration is incomplete fails at once, so a fixed count
// of rounds may all fall between two configurations on a loaded machine.
// Bounded by a deadline; the thread's successes are added to `succeeded`.
inline std::string roundsWhileConfiguring(const std::function<bool(const char *)> &known,
                                          std::atomic<int> &succeeded, int rounds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string unexpected;
    int mine = 0;
    for (int round = 0; round < rounds || (mine == 0 && std::chrono::steady_clock::now() < deadline);
         ++round) {
        const std::string wrong = unexpectedWhileConfiguring(known, mine);
        if (!wrong.empty()) unexpected = wrong;
    }
    succeeded += mine;
    return unexpected;
}

}  // namespace testing_support
