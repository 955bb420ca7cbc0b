/*
 * Turns recorded traffic into JSON objects for display. Messages, calls, sub-accounts and callback
 * attempts are copied field by field, with secret values replaced on the way. Bill records and
 * created sub-accounts have no record type of their own here: they are recognised among the
 * recorded requests by operation and success code, then read back out of the XML of the request
 * body and the reply.
 */
#include "RecordsJson.h"

#include <tinyxml2.h>

#include "ConsoleJson.h"
#include "RequestTarget.h"
#include "SecretMask.h"

namespace quilvo_sim {
namespace {

using nlohmann::json;

constexpr char kBillRecords[] = "BillRecords";
constexpr char kSubAccounts[] = "SubAccounts";
constexpr char kSuccess[] = "000000";

// An empty secret stays empty, so a reader can tell "not given" from "given but hidden".
std::string maskedValue(const std::string &name, const std::string &value) {
    return isSecretName(name) && !value.empty() ? kMasked : value;
}

}  // namespace

json messageJson(const RecordedMessage &m) {
    json out = {{"id", m.id},
                {"timeMs", m.timeMs},
                {"dateCreated", m.dateCreated},
                {"account", m.accountSid},
                {"appId", m.appId},
                {"to", m.to},
                {"templateId", m.templateId},
                {"smsMessageSid", m.smsMessageSid}};
    // Null means the message carried no datas at all, which differs from an empty list.
    out["datas"] = m.datas ? json(*m.datas) : json(nullptr);
    return out;
}

json callJson(const RecordedCall &c) {
    json settings = json::object();
    // Settings are masked by name, so a secret setting is hidden only if isSecretName knows its
    // name.
    for (const auto &[name, value] : c.settings) settings[name] = maskedValue(name, value);
    json out = {{"id", c.id},
                {"timeMs", c.timeMs},
                {"dateCreated", c.dateCreated},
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

namespace {

// Accepts a null parent and gives "" for a missing or textless child, so callers can pass
// RootElement() unchecked.
std::string childText(const tinyxml2::XMLElement *parent, const char *name) {
    const tinyxml2::XMLElement *child = parent ? parent->FirstChildElement(name) : nullptr;
    return child && child->GetText() ? child->GetText() : "";
}

// Both parts matter: a refused request has the same path as an accepted one and differs only in
// its status code.
bool isSuccessOf(const RecordedRequest &r, const char *operation) {
    std::optional<AccountPath> path = parseAccountPath(r.path);
    return path && path->operation == operation && r.statusCode == kSuccess;
}

}  // namespace

bool isHandedOutBill(const RecordedRequest &r) { return isSuccessOf(r, kBillRecords); }

json billJson(const RecordedRequest &r) {
    tinyxml2::XMLDocument request, reply;
    // A failed parse leaves the document without a root element, so childText then yields empty
    // fields instead of an error.
    request.Parse(r.body.c_str(), r.body.size());
    reply.Parse(r.reply.c_str(), r.reply.size());
    const tinyxml2::XMLElement *asked = request.RootElement();
    return {{"id", r.id},
            {"timeMs", r.receivedAtMs},
            {"appId", childText(asked, "appId")},
            {"date", childText(asked, "date")},
            {"keywords", childText(asked, "keywords")},
            {"downUrl", childText(reply.RootElement(), "downurl")}};
}

std::optional<json> createdSubAccountJson(const RecordedRequest &r) {
    if (!isSuccessOf(r, kSubAccounts)) return std::nullopt;
    tinyxml2::XMLDocument request, reply;
    request.Parse(r.body.c_str(), r.body.size());
    reply.Parse(r.reply.c_str(), r.reply.size());
    // The reply nests the new account in a SubAccount element under the root, hence the extra step
    // down before its fields are read.
    const tinyxml2::XMLElement *root = reply.RootElement();
    const tinyxml2::XMLElement *created = root ? root->FirstChildElement("SubAccount") : nullptr;
    if (created == nullptr) return std::nullopt;
    // The appId comes from the request body, the other fields from the reply.
    return json{{"appId", childText(request.RootElement(), "appId")},
                {"subAccountSid", childText(created, "subAccountSid")},
                {"friendlyName", childText(created, "friendlyName")},
                {"voipAccount", childText(created, "voipAccount")},
                {"dateCreated", childText(created, "dateCreated")}};
}

json attemptJson(const CallbackAttempt &a) {
    return {{"id", a.id},           {"timeMs", a.timeMs},   {"url", a.url},
            {"callSid", a.callSid}, {"attempt", a.attempt}, {"httpStatus", a.httpStatus},
            {"outcome", a.outcome}};
}

}  // namespace quilvo_sim
