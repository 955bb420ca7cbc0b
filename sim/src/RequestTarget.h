// Splits the request target the library sends (absolute form, with scheme
// and authority) or a plain origin-form one into the parts the checks need.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace quilvo_sim {

struct RequestTarget {
    std::string path;  // from the first '/' after the authority, without the query
    std::map<std::string, std::string> query;
};

std::optional<RequestTarget> parseRequestTarget(const std::string &target);

struct AccountPath {
    std::string accountSid;
    std::string operation;  // what follows "/Accounts/<sid>/", e.g. "AccountInfo"
};

// Only "/2013-12-26/Accounts/<sid>/<operation>" is a platform path.
std::optional<AccountPath> parseAccountPath(const std::string &path);

}  // namespace quilvo_sim
