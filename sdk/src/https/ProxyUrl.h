// The host's proxy setting, "http://[user:password@]host:port".
#pragma once

#include <string>

namespace transport {

struct ProxyUrl {
    std::string host;         // as given, an IPv6 literal in its brackets
    std::string resolveName;  // without the brackets
    int port = 0;
    std::string user;      // percent-decoded
    std::string password;  // percent-decoded
    // "Basic " and the Base64 of user ":" password; empty without a user.
    std::string authorization;

    bool empty() const { return host.empty(); }
    // host ":" port, as the log names the proxy.
    std::string hostPort() const { return host + ":" + std::to_string(port); }
};

// Reads url into proxy. False, with what is wrong in reason (never the URL
// itself, which may hold the password), when it is not of that form: another
// scheme, no host, no port or one outside 1 to 65535, a path, a malformed
// percent escape, a ':' in the decoded user, or any control character or
// blank in the URL. One trailing "/" is allowed.
bool parseProxyUrl(const std::string &url, ProxyUrl &proxy, std::string &reason);

}  // namespace transport
