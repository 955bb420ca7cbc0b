// What landingCall and voiceVerify share: the frame of their request body and
// the CallResult record, filled from their reply element.
#pragma once

#include <functional>

#include "QuilvoRestSDK.h"

struct Operation;
class XmlBody;

struct CallRequest {
    const char *root;  // the body's root and the reply element
    const char *to;
    int playTimes;
    const char *appId;
    // The operation's own elements, after appId.
    std::function<void(XmlBody &)> settings;
};

// Clears the record and binds it, the body, the reply reader and the summary.
void bindCall(Operation &op, CallResult &out, CallRequest request);
