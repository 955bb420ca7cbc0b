/*
 * Accepts an IVR dial, whose data sits in attributes of the Dial element. The handler checks
 * number and record itself, copies the remaining attributes into the call's settings and leaves
 * stamping, recording and the reply to acceptCall.
 */
#include <cstring>

#include "Accepting.h"
#include "Operation.h"

namespace quilvo_sim {
namespace {

constexpr char kPath[] = "ivr/dial";

std::map<std::string, std::string> attributesBut(const tinyxml2::XMLElement &element,
                                                 const char *except) {
    std::map<std::string, std::string> texts;
    for (auto *a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        if (std::strcmp(a->Name(), except) != 0) texts.emplace(a->Name(), a->Value());
    }
    return texts;
}

// The dial's settings are attributes of Dial, so the common course (which
// knows elements only) leaves them to this handler.
Reply answerIvrDial(const CallContext &call) {
    const tinyxml2::XMLElement *dial = call.body->FirstChildElement("Dial");
    if (dial == nullptr) return failureReply(SimStatus::kMissingElement, "Dial");
    const char *number = dial->Attribute("number");
    // An absent and an empty number both count as missing, while an empty record attribute is
    // present and fails below as a bad flag.
    if (number == nullptr || *number == '\0') {
        return failureReply(SimStatus::kMissingElement, "number");
    }
    const char *record = dial->Attribute("record");
    if (record == nullptr) return failureReply(SimStatus::kMissingElement, "record");
    if (std::strcmp(record, "true") != 0 && std::strcmp(record, "false") != 0) {
        return failureReply(SimStatus::kBadRecordFlag);
    }
    RecordedCall ivr;
    ivr.operation = kPath;
    ivr.to = number;
    // number is left out because it is already in ivr.to; record stays among the settings.
    ivr.settings = attributesBut(*dial, "number");
    // The empty element name makes the reply a bare callSid, with no dateCreated.
    return acceptCall(call, ivr, "");
}

}  // namespace

// The application id element is spelled Appid here, not appId as in the other operations.
Operation ivrDialOperation() { return postOperation(kPath, "Request", {}, "Appid", answerIvrDial); }

}  // namespace quilvo_sim
