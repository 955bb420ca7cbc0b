#include "CallReport.h"

#include "ReplyXml.h"

namespace quilvo_sim {

std::string callReportXml(const CallOutcome &outcome) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CallReport>" +
           xmlElement("type", outcome.type) + xmlElement("callSid", outcome.callSid) +
           xmlElement("state", outcome.state) +
           xmlElement("duration", std::to_string(outcome.durationSeconds)) +
           xmlElement("userData", outcome.userData) + "</CallReport>";
}

}  // namespace quilvo_sim
