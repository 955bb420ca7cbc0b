// The platform's reply form: an XML declaration and a "Response" root that
// starts with statusCode and statusMsg.
#pragma once

#include <string>

#include "StatusCodes.h"

namespace quilvo_sim {

std::string xmlEscape(const std::string &text);

// <name>escaped text</name>
std::string xmlElement(const std::string &name, const std::string &text);

// <name>innerXml</name>, the inner part as it is.
std::string xmlWrap(const std::string &name, const std::string &innerXml);

// `innerXml` follows statusMsg inside "Response", unescaped.
std::string responseXml(const std::string &statusCode, const std::string &statusMsg,
                        const std::string &innerXml = "");

std::string responseXml(SimStatus status, const std::string &innerXml = "");

}  // namespace quilvo_sim
