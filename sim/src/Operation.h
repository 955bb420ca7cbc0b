// One platform operation as the common course sees it: how it is reached,
// what its body must hold, and the handler that answers it. Each operation
// lives in a file of its own under operations/ and is listed once in
// Operations.cpp.
#pragma once

#include <tinyxml2.h>

#include <ctime>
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
    const std::string &appId;          // the known application; empty when the operation has none
    SimState &state;
    std::time_t now;
};

// A handler's answer: statusCode/statusMsg and the elements that follow them.
struct Reply {
    std::string statusCode;
    std::string statusMsg;
    std::string innerXml;
};

Reply successReply(const std::string &innerXml);
// `detail` (an element's name, say) follows the table's message after a colon.
Reply failureReply(SimStatus status, const std::string &detail = "");

struct Operation {
    std::string method;    // "GET" or "POST"
    std::string path;      // after "/Accounts/<sid>/", e.g. "SMS/TemplateSMS"
    std::string bodyRoot;  // empty: the operation takes no body
    std::vector<std::string> requiredElements;
    // The body element whose text names the application, which must be a
    // configured one; empty: the operation needs no application.
    std::string appIdElement;
    std::function<Reply(const CallContext &)> handle;
};

// A POST operation whose body has the root `bodyRoot`, the elements
// `required` and, unless `appIdElement` is empty, a known application.
Operation postOperation(std::string path, std::string bodyRoot, std::vector<std::string> required,
                        std::string appIdElement, std::function<Reply(const CallContext &)> handle);

// The table of every operation the simulator answers.
const std::vector<Operation> &allOperations();

Operation accountInfoOperation();
Operation createSubAccountOperation();
Operation getSubAccountsOperation();
Operation querySubAccountByNameOperation();
Operation billRecordsOperation();
Operation templateSmsOperation();
Operation landingCallOperation();
Operation voiceVerifyOperation();
Operation ivrDialOperation();

}  // namespace quilvo_sim
