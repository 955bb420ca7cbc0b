/*
 * Answers a bill request with a made-up download address and a fresh random token. The handler
 * checks the date before it draws the token, and both failures return before any address is built.
 */
#include <cctype>
#include <cstdio>
#include <string>

#include "Operation.h"
#include "ReplyXml.h"
#include "RequestBody.h"
#include "SimTime.h"
#include "ThrowawayAccount.h"

namespace quilvo_sim {
namespace {

// The .invalid domain is reserved and never resolves, so a client that follows the address reaches
// no real host.
constexpr char kBillHost[] = "https://bills.quilvo-sim.invalid/";

// Application ids are whatever the person configured; keep the address valid.
std::string percentEncode(const std::string &text) {
    std::string out;
    // unsigned char matters: isalnum is undefined for negative values, and %02X would print more
    // than two digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // A percent sign, two hex digits and the closing zero: a space becomes %20, a slash
            // %2F.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

Reply answerBillRecords(const CallContext &call) {
    std::string date = childString(*call.body, "date");
    if (!isCalendarDate(date)) return failureReply(SimStatus::kBadBillDate);
    std::string token = randomHex(16);
    if (token.empty()) return failureReply(SimStatus::kInternalError, "no random source");
    std::string url =
        kBillHost + percentEncode(call.appId) + "/" + date + "/bills-" + date + ".zip";
    return successReply(xmlElement("downurl", url) + xmlElement("token", token));
}

}  // namespace

Operation billRecordsOperation() {
    return postOperation("BillRecords", "BillRecords", {"date"}, "appId", answerBillRecords);
}

}  // namespace quilvo_sim
