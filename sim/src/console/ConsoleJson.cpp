/*
 * Turns a recorded request into the console's JSON and decides which code and operation it is
 * shown and filtered by. requestJson and requestMatches both use shownCode, so a filter agrees
 * with the code on display. Target, headers, body and reply pass through the masks as the object
 * is built.
 */
#include "ConsoleJson.h"

#include <tinyxml2.h>

#include "RequestTarget.h"
#include "SecretMask.h"

namespace quilvo_sim {
namespace {

using nlohmann::json;

// Gives an empty text for a reply that is empty, not XML, or has no statusMsg directly under its
// root.
std::string replyStatusMsg(const std::string &reply) {
    if (reply.empty()) return "";
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reply.c_str(), reply.size()) != tinyxml2::XML_SUCCESS) return "";
    const tinyxml2::XMLElement *root = doc.RootElement();
    const tinyxml2::XMLElement *msg = root ? root->FirstChildElement("statusMsg") : nullptr;
    // GetText returns null for an element without text, and a std::string must not be built from
    // null.
    return msg && msg->GetText() ? msg->GetText() : "";
}

}  // namespace

std::string shownCode(const RecordedRequest &request) {
    if (!request.delivery.empty()) return request.delivery;
    return request.statusCode.empty() ? std::to_string(request.httpStatus) : request.statusCode;
}

std::string operationOf(const RecordedRequest &request) {
    std::optional<AccountPath> path = parseAccountPath(request.path);
    return path ? path->operation : request.path;
}

bool requestMatches(const RecordedRequest &request, const std::string &operation,
                    const std::string &code) {
    if (!operation.empty() && operationOf(request) != operation) return false;
    if (code.empty() || shownCode(request) == code) return true;
    // A reply with statusCode 111 sent over HTTP 200 matches both "111" and "200". With a delivery
    // of "reset" only "reset" matches, since the client never got the status.
    return request.delivery.empty() && std::to_string(request.httpStatus) == code;
}

json requestJson(const RecordedRequest &request) {
    std::optional<AccountPath> path = parseAccountPath(request.path);
    return {{"id", request.id},
            {"timeMs", request.receivedAtMs},
            {"method", request.method},
            {"operation", path ? path->operation : request.path},
            {"account", path ? path->accountSid : ""},
            {"target", maskTarget(request.target)},
            {"headers", maskHeaders(request.headers)},
            {"body", maskBody(request.body)},
            {"reply", maskBody(request.reply)},
            {"httpStatus", request.httpStatus},
            {"statusCode", request.statusCode},
            {"statusMsg", replyStatusMsg(request.reply)},
            {"code", shownCode(request)},
            {"delivery", request.delivery},
            {"latencyMs", request.latencyMs},
            {"fault", request.fault}};
}

std::string jsonText(const json &doc) {
    // Indent -1 puts the document on one line, which the event stream relies on for its data
    // field.
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quilvo_sim
