/*
 * Prepares an operation for a call request: the record is cleared and bound, and callbacks are set
 * that compose the body, read the reply's fields and log the result. The operation keeps
 * references into the caller's record, so the record must outlive it.
 */
#include "rest/VoiceCall.h"

#include <cstring>
#include <utility>

#include "rest/Operation.h"
#include "rest/ReplyXml.h"
#include "rest/XmlBody.h"
#include "text/HostText.h"

namespace {

void composeCall(XmlBody &body, const CallRequest &request) {
    body.raw("<?xml version='1.0' encoding='utf-8'?><")
        .raw(request.root)
        .raw(">")
        .element("to", request.to)
        .raw("<playTimes>")
        .number(request.playTimes)
        .raw("</playTimes>")
        .element("appId", request.appId);
    request.settings(body);
    body.raw("</").raw(request.root).raw(">");
}

}  // namespace

void bindCall(Operation &op, CallResult &out, CallRequest request) {
    std::memset(&out, 0, sizeof out);
    op.record(out);
    // Uses request.root before request is moved into the body callback below; the same name frames
    // the body and selects the reply element.
    op.readElement = fieldsElementReader(request.root, {textField("callSid", out.callSid),
                                                        textField("dateCreated", out.dateCreated)});
    op.composeBody = [request = std::move(request)](XmlBody &body) {
        composeCall(body, request);
        return QUILVO_OK;
    };
    op.summary = [name = op.kind.name, &out] {
        QX_LOG(3, kTagRest,
               hostText("%s，statusCode=%d,statusMsg=%s,dateCreated=%s,callSid=%s").c_str(), name,
               out.statusCode, out.statusMsg, out.dateCreated, out.callSid);
    };
}
