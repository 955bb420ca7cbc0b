// Configures the library through its exports, one recorded call at a time,
// so a failure names its call and code and the demo can retell the course.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quilvo_cli {

struct Connection {
    std::string address;  // for init()
    int port = 0;
    std::string caFile;  // empty: OpenSSL's default trust
    std::string accountSid;
    std::string token;
    std::string appId;  // empty: not set
};

struct Tuning {
    std::optional<int> timeoutMs;
    std::optional<int> logLevel;
    std::optional<int> retryAttempts;
    std::string logDir;  // empty: no log file at all
    std::string proxy;   // empty: none
};

// One export called: its name, how it was called (never showing the token)
// and what it returned.
struct Call {
    std::string name;
    std::string shown;
    int code = 0;
    std::string detail;  // errorDetail() after a failure
};

// Calls the configuration exports in order and stops at the first that fails,
// which is then the last entry.
std::vector<Call> configureLibrary(const Connection &connection, const Tuning &tuning);

}  // namespace quilvo_cli
