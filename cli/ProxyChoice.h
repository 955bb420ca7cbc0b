// Which proxy a server is reached through, as curl decides: --proxy, else
// https_proxy or HTTPS_PROXY for an https server (http_proxy, lower case
// only, for http), else all_proxy or ALL_PROXY, else the profile's; none
// when no_proxy (or NO_PROXY) names the host.
#pragma once

#include <string>

namespace quilvo_cli {

// serverUrl is scheme://host[:port]; the result is a URL for setProxy(),
// "http://" added when the setting has no scheme, or empty for none.
std::string chooseProxy(const std::string &serverUrl, const std::string &flag,
                        const std::string &profile);

// True when the no_proxy list (commas or blanks between entries) covers host:
// "*", the host itself, or a domain the host is under (".example.com" and
// "example.com" alike).
bool proxyExempts(const std::string &list, const std::string &host);

// The proxy URL as it may be shown: a password as <password>.
std::string shownProxy(const std::string &url);

}  // namespace quilvo_cli
