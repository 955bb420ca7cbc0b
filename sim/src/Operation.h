// One platform operation as the common course sees it: how it is reached,
// what its body must hold, and the handler that answers it. Each operation
// lives in a file of its own under operations/ and is listed once in
// Operations.cpp.
#pragma once

#include <tinyxml2.h>

#include <functional>
#include <string>
#include <vector>

#include "SimConfig.h"
#include "StatusCodes.h"

namespace quilvo_sim {

class SimState;

// What the common course hands a handler once every check has passed.
struct CallContext {
    const Account &account;
    const tinyxml2::XMLElement *body;  // the checked root; null for operations without a body
    SimState &state;
};

// A handler's answer: statusCode/statusMsg and the elements that follow them.
struct Reply {
    std::string statusCode;
    std::string statusMsg;
    std::string innerXml;
};

Reply successReply(const std::string &innerXml);

struct Operation {
    std::string method;    // "GET" or "POST"
    std::string path;      // after "/Accounts/<sid>/", e.g. "SMS/TemplateSMS"
    std::string bodyRoot;  // empty: the operation takes no body
    std::vector<std::string> requiredElements;
    bool needsAppId = false;  // the body's appId must be a configured application
    std::function<Reply(const CallContext &)> handle;
};

// The table of every operation the simulator answers.
const std::vector<Operation> &allOperations();

Operation accountInfoOperation();

}  // namespace quilvo_sim
