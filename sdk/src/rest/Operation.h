// What one operation brings to the common course; the course does the rest.
// An operation is a constant OperationKind and, per call, an Operation that
// binds it to the caller's record and arguments.
#pragma once

#include <functional>

#include "https/http/THttpRequest.h"
#include "log/Log.h"

namespace tinyxml2 {
class XMLElement;
}
class XmlBody;

// Fixed for the operation's life: one constant in the operation's own file.
struct OperationKind {
    const char *name;  // "TRestClient::synX": starts every line the course writes
    HTTP_METHOD method;
    const char *path;          // after the account id, ending in "?sig="
    int codingErrorThreshold;  // kLogAlways or a threshold
    int httpCodeThreshold;
};

// One call: the record it fills and what the operation does at each step.
struct Operation {
    explicit Operation(const OperationKind &k) : kind(k) {}

    const OperationKind &kind;
    // The two fields every result record begins with; statusMsg holds 256 bytes.
    int *statusCode = nullptr;
    char *statusMsg = nullptr;
    // Writes the body; returns 0, or a code that ends the call unsent.
    // Empty for an operation without a body.
    std::function<int(XmlBody &)> composeBody;
    // Called for each child of "Response" that is not a status element;
    // ReplyXml.h has readers for the usual shapes.
    std::function<void(const tinyxml2::XMLElement &)> readElement;
    // Runs after a complete walk of the reply, with the running result.
    std::function<void(int result)> afterWalk;
    // The summary line, once statusCode is stored; empty for none.
    std::function<void()> summary;

    // Binds the record's status fields; every record begins with them.
    template <class Record>
    Operation &record(Record &out) {
        statusCode = &out.statusCode;
        statusMsg = out.statusMsg;
        return *this;
    }
};
