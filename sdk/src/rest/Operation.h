// What one operation brings to the common course; the course does the rest.
#pragma once

#include <functional>

#include "https/THttpRequest.h"
#include "log/Log.h"

namespace tinyxml2 {
class XMLElement;
}
class XmlBody;

struct Operation {
    const char *name;  // "TRestClient::synX": starts every line the course writes
    HTTP_METHOD method;
    const char *path;  // after the account id, ending in "?sig="
    int codingErrorThreshold;  // kLogAlways or a threshold
    int httpCodeThreshold;
    // The two fields every result record begins with; statusMsg holds 256 bytes.
    int *statusCode;
    char *statusMsg;
    // Writes the body; returns 0, or a code that ends the call unsent.
    // Empty for an operation without a body.
    std::function<int(XmlBody &)> composeBody;
    // Called for each child of "Response" that is not a status element.
    std::function<void(const tinyxml2::XMLElement &)> readElement;
    // Runs after a complete walk of the reply, with the running result.
    std::function<void(int result)> afterWalk;
    // The summary line, once statusCode is stored; empty for none.
    std::function<void()> summary;
};
