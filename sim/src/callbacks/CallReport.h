// A placed call's outcome, and the XML document the simulator posts to the
// call's respUrl:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <CallReport><type>LandingCall</type><callSid>...</callSid>
//   <state>completed</state><duration>12</duration><userData>...</userData></CallReport>
#pragma once

#include <optional>
#include <string>

#include "SimConfig.h"

namespace quilvo_sim {

struct CallOutcome {
    std::string respUrl;
    std::string type;  // "LandingCall" or "VoiceVerify"
    std::string callSid;
    std::string state = "completed";
    int durationSeconds = 0;
    std::string userData;  // as the caller sent it; empty for VoiceVerify
};

std::string callReportXml(const CallOutcome &outcome);

// What an accepted landing call or voice verification that named a respUrl
// reports: completed, lasting six seconds for each time its media played.
std::optional<CallOutcome> reportedOutcome(const RecordedCall &call);

}  // namespace quilvo_sim
