/*
 * Lists an application's sub-accounts one page at a time. pagingValue turns each of the two paging
 * elements into a number, or the handler fails with the name of the bad one; the page's entries
 * then follow the total in the reply.
 */
#include <optional>
#include <string>

#include "Operation.h"
#include "ReplyXml.h"
#include "RequestBody.h"
#include "SimState.h"
#include "SubAccountXml.h"
#include "TextChecks.h"

namespace quilvo_sim {
namespace {

constexpr size_t kMaxPagingDigits = 9;  // keeps the value inside an int

std::optional<size_t> pagingValue(const tinyxml2::XMLElement &body, const char *name) {
    std::string text = childString(body, name);
    // Checked before stoul, which throws on text without a number and on overflow. The largest
    // value let through is 999999999.
    if (text.size() > kMaxPagingDigits || !allDigits(text)) return std::nullopt;
    return std::stoul(text);
}

Reply answerGetSubAccounts(const CallContext &call) {
    std::optional<size_t> start = pagingValue(*call.body, "startNo");
    if (!start) return failureReply(SimStatus::kBadPaging, "startNo");
    std::optional<size_t> count = pagingValue(*call.body, "offset");
    if (!count) return failureReply(SimStatus::kBadPaging, "offset");
    // The offset element is passed as the count, not as a position: startNo 10 with offset 5 asks
    // for page(appId, 10, 5).
    SubAccountPage page = call.state.subAccounts().page(call.appId, *start, *count);
    std::string inner = xmlElement("totalCount", std::to_string(page.total));
    for (const auto &entry : page.entries) inner += subAccountXml(entry);
    return successReply(inner);
}

}  // namespace

Operation getSubAccountsOperation() {
    return postOperation("GetSubAccounts", "SubAccount", {"startNo", "offset"}, "appId",
                         answerGetSubAccounts);
}

}  // namespace quilvo_sim
