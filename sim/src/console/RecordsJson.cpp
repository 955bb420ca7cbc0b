#include "RecordsJson.h"

#include <tinyxml2.h>

#include "ConsoleJson.h"
#include "RequestTarget.h"
#include "SecretMask.h"

namespace quilvo_sim {
namespace {

using nlohmann::json;

constexpr char kBillRecords[] = "BillRecords";
constexpr char kSuccess[] = "000000";

std::string maskedValue(const std::string &name, const std::string &value) {
    return isSecretName(name) && !value.empty() ? kMasked : value;
}

json messageJson(const RecordedMessage &m) {
    json out = {{"dateCreated", m.dateCreated},
                {"account", m.accountSid},
                {"appId", m.appId},
                {"to", m.to},
                {"templateId", m.templateId},
                {"smsMessageSid", m.smsMessageSid}};
    out["datas"] = m.datas ? json(*m.datas) : json(nullptr);
    return out;
}

json callJson(const RecordedCall &c) {
    json settings = json::object();
    for (const auto &[name, value] : c.settings) settings[name] = maskedValue(name, value);
    json out = {{"dateCreated", c.dateCreated},
                {"operation", c.operation},
                {"account", c.accountSid},
                {"appId", c.appId},
                {"to", c.to},
                {"callSid", c.callSid},
                {"settings", settings}};
    out["verifyCode"] = maskedValue("verifyCode", c.verifyCode);
    return out;
}

json subAccountJson(const SubAccount &s) {
    return {{"appId", s.appId},
            {"subAccountSid", s.subAccountSid},
            {"friendlyName", s.friendlyName},
            {"voipAccount", s.voipAccount},
            {"dateCreated", s.dateCreated}};
}

std::string childText(const tinyxml2::XMLElement *parent, const char *name) {
    const tinyxml2::XMLElement *child = parent ? parent->FirstChildElement(name) : nullptr;
    return child && child->GetText() ? child->GetText() : "";
}

bool isHandedOutBill(const RecordedRequest &r) {
    std::optional<AccountPath> path = parseAccountPath(r.path);
    return path && path->operation == kBillRecords && r.statusCode == kSuccess;
}

json billJson(const RecordedRequest &r) {
    tinyxml2::XMLDocument request, reply;
    request.Parse(r.body.c_str(), r.body.size());
    reply.Parse(r.reply.c_str(), r.reply.size());
    const tinyxml2::XMLElement *asked = request.RootElement();
    return {{"timeMs", r.receivedAtMs},
            {"appId", childText(asked, "appId")},
            {"date", childText(asked, "date")},
            {"keywords", childText(asked, "keywords")},
            {"downUrl", childText(reply.RootElement(), "downurl")}};
}

}  // namespace

json messagesJson(const std::vector<RecordedMessage> &messages) {
    return newestFirst(messages, messageJson);
}

json callsJson(const std::vector<RecordedCall> &calls) { return newestFirst(calls, callJson); }

json subAccountsJson(const std::vector<SubAccount> &subAccounts) {
    return newestFirst(subAccounts, subAccountJson);
}

json billRecordsJson(const std::vector<RecordedRequest> &requests) {
    std::vector<RecordedRequest> bills;
    for (const auto &r : requests) {
        if (isHandedOutBill(r)) bills.push_back(r);
    }
    return newestFirst(bills, billJson);
}

}  // namespace quilvo_sim
