#include "Accepting.h"
#include "Operation.h"
#include "ReplyXml.h"
#include "RequestBody.h"
#include "SimState.h"
#include "TextChecks.h"

namespace quilvo_sim {
namespace {

// Keeps two cases apart: no datas element gives nullopt, an empty one gives an empty list.
std::optional<std::vector<std::string>> datasOf(const tinyxml2::XMLElement &body) {
    const tinyxml2::XMLElement *datas = body.FirstChildElement("datas");
    if (datas == nullptr) return std::nullopt;
    std::vector<std::string> texts;
    for (auto *d = datas->FirstChildElement("data"); d != nullptr;
         d = d->NextSiblingElement("data")) {
        // An empty data element still takes its place, so the texts after it keep their positions:
        // a, empty, c gives three entries.
        texts.push_back(d->GetText() != nullptr ? d->GetText() : "");
    }
    return texts;
}

// The name of the first text that is not UTF-8, null when all are: the
// platform refuses such a message, and the state could not keep it.
const char *textNotUtf8(const RecordedMessage &message) {
    if (!isValidUtf8(message.to)) return "to";
    if (!isValidUtf8(message.templateId)) return "templateId";
    for (const std::string &data : message.datas.value_or(std::vector<std::string>{})) {
        if (!isValidUtf8(data)) return "datas";
    }
    return nullptr;
}

Reply answerTemplateSms(const CallContext &call) {
    RecordedMessage message;
    message.templateId = childString(*call.body, "templateId");
    if (!call.state.knowsTemplate(call.appId, message.templateId)) {
        return failureReply(SimStatus::kUnknownTemplate);
    }
    std::optional<Stamp> stamp = newStamp(call.now);
    if (!stamp) return failureReply(SimStatus::kInternalError, "no random source");
    message.accountSid = call.account.sid;
    message.appId = call.appId;
    message.to = childString(*call.body, "to");
    message.datas = datasOf(*call.body);
    if (const char *field = textNotUtf8(message)) return failureReply(SimStatus::kNotUtf8, field);
    message.smsMessageSid = stamp->sid;
    message.dateCreated = stamp->dateCreated;
    call.state.record(message);
    return successReply(xmlWrap("TemplateSMS", xmlElement("smsMessageSid", stamp->sid) +
                                                   xmlElement("dateCreated", stamp->dateCreated)));
}

}  // namespace

Operation templateSmsOperation() {
    return postOperation("SMS/TemplateSMS", "TemplateSMS", {"to", "templateId"}, "appId",
                         answerTemplateSms);
}

}  // namespace quilvo_sim
