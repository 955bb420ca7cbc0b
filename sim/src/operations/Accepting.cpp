/*
 * Gives accepted messages and calls their id and time, and records calls. acceptElementCall fills
 * a RecordedCall from the body's elements and passes it to acceptCall, which stamps it, records it
 * in the state and builds the reply. Handlers with another body layout fill the call themselves
 * and go straight to acceptCall.
 */
#include "Accepting.h"

#include <algorithm>

#include "ReplyXml.h"
#include "RequestBody.h"
#include "SimState.h"
#include "SimTime.h"
#include "ThrowawayAccount.h"

namespace quilvo_sim {

std::optional<Stamp> newStamp(std::time_t now) {
    std::string sid = randomHex(16);
    if (sid.empty()) return std::nullopt;
    return Stamp{sid, dateTimeText(now)};
}

std::map<std::string, std::string> elementTexts(const tinyxml2::XMLElement &root,
                                                const std::vector<std::string> &except) {
    std::map<std::string, std::string> texts;
    for (auto *e = root.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (std::find(except.begin(), except.end(), e->Name()) != except.end()) continue;
        // emplace keeps the first of repeated names. GetText is null for an element without text,
        // which is kept as an empty string.
        texts.emplace(e->Name(), e->GetText() != nullptr ? e->GetText() : "");
    }
    return texts;
}

Reply acceptCall(const CallContext &context, RecordedCall call, const std::string &replyElement) {
    std::optional<Stamp> stamp = newStamp(context.now);
    // Leaves before anything is recorded, so a failed call leaves no trace in the log.
    if (!stamp) return failureReply(SimStatus::kInternalError, "no random source");
    call.accountSid = context.account.sid;
    call.appId = context.appId;
    call.callSid = stamp->sid;
    call.dateCreated = stamp->dateCreated;
    context.state.record(call);
    if (replyElement.empty()) return successReply(xmlElement("callSid", stamp->sid));
    return successReply(xmlWrap(replyElement, xmlElement("callSid", stamp->sid) +
                                                  xmlElement("dateCreated", stamp->dateCreated)));
}

Reply acceptElementCall(const CallContext &context, const std::string &operation,
                        const std::string &replyElement) {
    RecordedCall call;
    call.operation = operation;
    call.to = childString(*context.body, "to");
    call.verifyCode = childString(*context.body, "verifyCode");
    // These three are left out because the call holds them in fields of its own; the rest become
    // settings.
    call.settings = elementTexts(*context.body, {"to", "appId", "verifyCode"});
    return acceptCall(context, call, replyElement);
}

}  // namespace quilvo_sim
