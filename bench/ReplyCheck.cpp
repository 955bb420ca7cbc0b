/*
 * Parses a reply body as XML and steps down to the status text; a parse error, or a missing
 * element or text, gives an empty string.
 */
#include "ReplyCheck.h"

#include <tinyxml2.h>

namespace quilvo_bench {

std::string replyStatusCode(const std::string &body) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) return "";
    const tinyxml2::XMLElement *root = doc.FirstChildElement("Response");
    const tinyxml2::XMLElement *code = root ? root->FirstChildElement("statusCode") : nullptr;
    const char *text = code ? code->GetText() : nullptr;
    return text ? text : "";
}

}  // namespace quilvo_bench
