// What a host (a test, the CLI, the program) configures the simulator with
// and what it can read back from it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quilvo_sim {

// The account query answers with these values; the defaults form a
// complete, plausible account.
struct Account {
    std::string sid;
    std::string token;
    std::string friendlyName = "quilvo-sim account";
    std::string dateCreated = "2013-12-26 10:23:45";
    std::string dateUpdated = "2016-11-03 05:36:27";
    int type = 1;
    int status = 1;
    std::string balance = "12.50";
};

struct RecordedRequest {
    std::string method, target, path, body;
    std::map<std::string, std::string> headers;  // as sent; the first of repeated names wins
    int httpStatus = 0;                          // what the simulator answered
    std::string statusCode;                      // the reply's statusCode, empty for non-200
    std::int64_t receivedAtMs = 0;               // wall clock, ms since the epoch
    double latencyMs = 0;                        // until the answer was handed to the writer
    std::string fault;                           // the fault drawn ("delay=2000"), if any
};

class FaultInjector;

struct Options {
    std::vector<Account> accounts;
    std::vector<std::string> appIds;
    bool tls = true;
    std::string bindHost = "127.0.0.1";
    int port = 0;  // 0: an ephemeral port, read it back with Server::port()
    int timestampWindowSeconds = 300;
    // Where the generated CA certificate goes; empty: a temporary file that
    // the server removes when it is destroyed.
    std::string caPemPath;
    // Called on a server thread after each answered request.
    std::function<void(const RecordedRequest &)> onRequest;
    // Faults on demand; null: every request is answered as it should be.
    std::shared_ptr<FaultInjector> faults;
};

}  // namespace quilvo_sim
