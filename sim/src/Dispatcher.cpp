/*
 * Turns an incoming request into an Answer by a fixed run of checks, each returning at once on
 * failure. The target yields a path, the path an operation and an account, and the account what
 * authenticate() compares the credentials with; the handler runs once all of these hold. An
 * unknown path is a plain 404, while later refusals are HTTP 200 with the status code in the XML.
 */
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

Answer answer(const Reply &reply) {
    return answer(reply.statusCode, reply.statusMsg, reply.innerXml);
}

Answer failure(SimStatus status, const std::string &detail = "") {
    return answer(failureReply(status, detail));
}

// The pointer leads into target.query and holds only as long as target does.
const std::string *queryValue(const RequestTarget &target, const std::string &name) {
    auto it = target.query.find(name);
    return it != target.query.end() ? &it->second : nullptr;
}

}  // namespace

Answer dispatch(SimState &state, int windowSeconds, const IncomingRequest &request,
                std::time_t now) {
    std::optional<RequestTarget> target = parseRequestTarget(request.target);
    // A failure at either parse leaves op null, so a malformed target and an unknown operation get
    // the same 404.
    std::optional<AccountPath> accountPath = target ? parseAccountPath(target->path) : std::nullopt;
    const Operation *op = accountPath ? findOperation(accountPath->operation) : nullptr;
    if (op == nullptr) return {kNotFound, "", ""};

    if (request.method != op->method) return failure(SimStatus::kWrongMethod);
    const Account *account = state.findAccount(accountPath->accountSid);
    if (account == nullptr) return failure(SimStatus::kUnknownAccount);
    SimStatus auth = authenticate(*account, {queryValue(*target, "sig"), request.authorization},
                                  windowSeconds, now);
    if (auth != SimStatus::kOk) return failure(auth);

    // doc lives outside the block because the handler gets a pointer into it; for an operation
    // without a body it stays empty and RootElement() is null.
    tinyxml2::XMLDocument doc;
    BodyCheck check;
    if (!op->bodyRoot.empty()) {
        check = checkRequestBody(*op, request.body, state, doc);
        if (check.status != SimStatus::kOk) return failure(check.status, check.missingElement);
    }
    return answer(op->handle(CallContext{*account, doc.RootElement(), check.appId, state, now}));
}

}  // namespace quilvo_sim
