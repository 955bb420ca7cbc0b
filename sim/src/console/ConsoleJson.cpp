#include "ConsoleJson.h"

#include "RequestTarget.h"
#include "SecretMask.h"

namespace quilvo_sim {
namespace {

using nlohmann::json;

// The operation as a fault rule names it; the path for anything else.
void addOperation(json &out, const RecordedRequest &request) {
    std::optional<AccountPath> path = parseAccountPath(request.path);
    out["operation"] = path ? path->operation : request.path;
    out["account"] = path ? path->accountSid : "";
}

bool codeMatches(const json &entry, const std::string &code) {
    if (entry.value("statusCode", std::string()) == code) return true;
    return entry.contains("httpStatus") && std::to_string(entry.value("httpStatus", 0)) == code;
}

}  // namespace

json requestJson(const RecordedRequest &request, size_t id) {
    json out = {{"id", id},
                {"timeMs", request.receivedAtMs},
                {"method", request.method},
                {"target", maskTarget(request.target)},
                {"headers", maskHeaders(request.headers)},
                {"body", maskBody(request.body)},
                {"reply", maskBody(request.reply)},
                {"httpStatus", request.httpStatus},
                {"statusCode", request.statusCode},
                {"latencyMs", request.latencyMs},
                {"fault", request.fault}};
    addOperation(out, request);
    return out;
}

json requestsJson(const std::vector<RecordedRequest> &requests) {
    json out = json::array();
    for (size_t i = requests.size(); i-- > 0;) out.push_back(requestJson(requests[i], i));
    return out;
}

json filterEntries(const json &list, const std::string &operation, const std::string &code) {
    json out = json::array();
    for (const auto &entry : list) {
        if (!operation.empty() && entry.value("operation", std::string()) != operation) continue;
        if (!code.empty() && !codeMatches(entry, code)) continue;
        out.push_back(entry);
    }
    return out;
}

std::string jsonText(const json &doc) {
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quilvo_sim
