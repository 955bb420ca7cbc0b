// Reads the platform's result out of a reply body.
#pragma once

#include <string>

namespace quilvo_bench {

// The text of Response/statusCode; empty when the body is not such a reply.
std::string replyStatusCode(const std::string &body);

}  // namespace quilvo_bench
