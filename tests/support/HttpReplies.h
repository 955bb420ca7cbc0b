// Replies for scripted servers: a status line, the XML content type, a
// matching Content-Length and the body.
#pragma once

#include <string>

namespace testing_support {

inline std::string httpReply(const std::string &status, const std::string &body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type:application/xml\r\nContent-Length:" + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

inline std::string okReply(const std::string &body) { return httpReply("200 OK", body); }

}  // namespace testing_support
