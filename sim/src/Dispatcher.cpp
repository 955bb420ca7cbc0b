#include "Dispatcher.h"

#include <tinyxml2.h>

#include "Authenticator.h"
#include "Operation.h"
#include "ReplyXml.h"
#include "RequestBody.h"
#include "RequestTarget.h"

namespace quilvo_sim {
namespace {

constexpr int kNotFound = 404;

const Operation *findOperation(const std::string &path) {
    for (const auto &op : allOperations()) {
        if (op.path == path) return &op;
    }
    return nullptr;
}

Answer answer(const std::string &code, const std::string &message, const std::string &inner) {
    return {200, responseXml(code, message, inner), code};
}

Answer failure(SimStatus status, const std::string &detail = "") {
    const StatusInfo &info = statusInfo(status);
    return answer(info.code, std::string(info.message) + (detail.empty() ? "" : ":" + detail), "");
}

const std::string *queryValue(const RequestTarget &target, const std::string &name) {
    auto it = target.query.find(name);
    return it != target.query.end() ? &it->second : nullptr;
}

}  // namespace

Answer dispatch(SimState &state, int windowSeconds, const IncomingRequest &request,
                std::time_t now) {
    std::optional<RequestTarget> target = parseRequestTarget(request.target);
    std::optional<AccountPath> accountPath = target ? parseAccountPath(target->path) : std::nullopt;
    const Operation *op = accountPath ? findOperation(accountPath->operation) : nullptr;
    if (op == nullptr) return {kNotFound, "", ""};

    if (request.method != op->method) return failure(SimStatus::kWrongMethod);
    const Account *account = state.findAccount(accountPath->accountSid);
    if (account == nullptr) return failure(SimStatus::kUnknownAccount);
    SimStatus auth = authenticate(*account, {queryValue(*target, "sig"), request.authorization},
                                  windowSeconds, now);
    if (auth != SimStatus::kOk) return failure(auth);

    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement *root = nullptr;
    if (!op->bodyRoot.empty()) {
        BodyCheck check = checkRequestBody(*op, request.body, state, doc);
        if (check.status != SimStatus::kOk) return failure(check.status, check.missingElement);
        root = doc.RootElement();
    }
    Reply reply = op->handle(CallContext{*account, root, state});
    return answer(reply.statusCode, reply.statusMsg, reply.innerXml);
}

}  // namespace quilvo_sim
