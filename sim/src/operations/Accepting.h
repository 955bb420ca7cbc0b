// What accepting a message or a call shares: the id and creation time the
// platform gives it, and for calls the record and the reply.
#pragma once

#include <tinyxml2.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Operation.h"

namespace quilvo_sim {

struct Stamp {
    std::string sid;          // 32 hex digits, fresh for every message and call
    std::string dateCreated;  // "yyyy-MM-dd HH:mm:ss"
};

// Nothing when the OS random source fails.
std::optional<Stamp> newStamp(std::time_t now);

// The text of every child element of `root` not named in `except`.
std::map<std::string, std::string> elementTexts(const tinyxml2::XMLElement &root,
                                                const std::vector<std::string> &except);

// Stamps and records `call` (account and application from the context) and
// answers with its callSid and dateCreated inside `replyElement`, or with
// callSid alone right under Response when `replyElement` is empty.
Reply acceptCall(const CallContext &context, RecordedCall call, const std::string &replyElement);

// acceptCall for a call whose body holds everything as elements: `to`,
// `verifyCode` (when there is one) and the settings.
Reply acceptElementCall(const CallContext &context, const std::string &operation,
                        const std::string &replyElement);

}  // namespace quilvo_sim
