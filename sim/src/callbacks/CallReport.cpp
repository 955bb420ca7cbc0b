/*
 * Derives a call's outcome from its recorded operation and settings, and writes an outcome as XML.
 * Calls of other operations, or without a respUrl, give no outcome.
 */
#include "CallReport.h"

#include <algorithm>
#include <cstdlib>

#include "ReplyXml.h"

namespace quilvo_sim {
namespace {

constexpr int kSecondsPerPlay = 6;
constexpr int kMostPlays = 10;

const char *reportedType(const std::string &operation) {
    if (operation == "Calls/LandingCalls") return "LandingCall";
    if (operation == "Calls/VoiceVerify") return "VoiceVerify";
    return nullptr;
}

// A setting that is absent reads the same as one that is empty.
std::string setting(const RecordedCall &call, const std::string &name) {
    auto it = call.settings.find(name);
    return it != call.settings.end() ? it->second : "";
}

}  // namespace

std::string callReportXml(const CallOutcome &outcome) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CallReport>" +
           xmlElement("type", outcome.type) + xmlElement("callSid", outcome.callSid) +
           xmlElement("state", outcome.state) +
           xmlElement("duration", std::to_string(outcome.durationSeconds)) +
           xmlElement("userData", outcome.userData) + "</CallReport>";
}

std::optional<CallOutcome> reportedOutcome(const RecordedCall &call) {
    const char *type = reportedType(call.operation);
    std::string respUrl = setting(call, "respUrl");
    // The null test must come before type is assigned to a std::string below.
    if (type == nullptr || respUrl.empty()) return std::nullopt;
    // atoi gives 0 for a missing or non-numeric playTimes, which the clamp raises to one play. So
    // "3" reports 18 seconds, and "50" is held to 10 plays, or 60 seconds.
    int plays = std::clamp(std::atoi(setting(call, "playTimes").c_str()), 1, kMostPlays);
    CallOutcome outcome;
    outcome.respUrl = respUrl;
    outcome.type = type;
    outcome.callSid = call.callSid;
    outcome.durationSeconds = plays * kSecondsPerPlay;
    outcome.userData = setting(call, "userData");
    return outcome;
}

}  // namespace quilvo_sim
