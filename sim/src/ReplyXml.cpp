/*
 * Builds reply bodies by joining strings, with no XML library. Text passes through xmlEscape on
 * its way into xmlElement, while xmlWrap and the innerXml of both responseXml forms take markup
 * that must already be well formed and escaped. The form that takes a SimStatus looks up its code
 * and message and hands them to the other.
 */
#include "ReplyXml.h"

namespace quilvo_sim {

std::string xmlEscape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so an added '&' is not escaped again: "a<b" becomes "a&lt;b".
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string xmlElement(const std::string &name, const std::string &text) {
    return xmlWrap(name, xmlEscape(text));
}

std::string xmlWrap(const std::string &name, const std::string &innerXml) {
    return "<" + name + ">" + innerXml + "</" + name + ">";
}

std::string responseXml(const std::string &statusCode, const std::string &statusMsg,
                        const std::string &innerXml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response>" +
           xmlElement("statusCode", statusCode) + xmlElement("statusMsg", statusMsg) + innerXml +
           "</Response>";
}

std::string responseXml(SimStatus status, const std::string &innerXml) {
    const StatusInfo &info = statusInfo(status);
    return responseXml(info.code, info.message, innerXml);
}

}  // namespace quilvo_sim
