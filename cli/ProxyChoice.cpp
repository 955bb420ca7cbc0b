/*
 * Picks the proxy for a server URL from the flag, the environment and the profile, taking the
 * first that is not empty, and drops it when the exemption list covers the host. Host and list
 * entries are compared in lower case. The functions keep no state, but the environment is read
 * afresh on each call.
 */
#include "ProxyChoice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace quilvo_cli {
namespace {

std::string variable(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The first of the variables that is set and not empty.
std::string firstOf(std::initializer_list<const char *> names) {
    for (const char *name : names) {
        if (std::string value = variable(name); !value.empty()) return value;
    }
    return "";
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The host of scheme://host[:port], brackets of an IPv6 address removed.
std::string hostOf(const std::string &url) {
    size_t start = url.find("://");
    std::string rest = start == std::string::npos ? url : url.substr(start + 3);
    if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find_first_of(":/"));
}

// Expects both arguments in lower case. The character before the matching tail must be a dot:
// example.com covers api.example.com but not badexample.com.
bool covers(std::string entry, const std::string &host) {
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (!entry.empty() && entry.front() == '[' && entry.back() == ']') {
        entry = entry.substr(1, entry.size() - 2);
    }
    // An entry that was only a dot is empty by now and would match the tail of every host.
    if (entry.empty()) return false;
    if (entry == "*" || host == entry) return true;
    return host.size() > entry.size() &&
           host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
           host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

bool proxyExempts(const std::string &list, const std::string &host) {
    std::string entries = list;
    std::replace(entries.begin(), entries.end(), ',', ' ');
    std::istringstream in(entries);
    for (std::string entry; in >> entry;) {
        if (covers(lower(entry), lower(host))) return true;
    }
    return false;
}

std::string chooseProxy(const std::string &serverUrl, const std::string &flag,
                        const std::string &profile) {
    bool https = lower(serverUrl).rfind("https://", 0) == 0;
    std::string proxy = flag;
    if (proxy.empty()) {
        proxy = https ? firstOf({"https_proxy", "HTTPS_PROXY"}) : variable("http_proxy");
    }
    if (proxy.empty()) proxy = firstOf({"all_proxy", "ALL_PROXY"});
    if (proxy.empty()) proxy = profile;
    // The exemption is tested last, so it overrides --proxy and the profile's proxy too.
    if (proxy.empty() || proxyExempts(firstOf({"no_proxy", "NO_PROXY"}), hostOf(serverUrl))) {
        return "";
    }
    return proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
}

std::string shownProxy(const std::string &url) {
    // The last @ ends the password, so one that itself contains an @ is hidden whole.
    size_t at = url.rfind('@');
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t colon = url.find(':', start);
    if (at == std::string::npos || colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "<password>" + url.substr(at);
}

}  // namespace quilvo_cli
