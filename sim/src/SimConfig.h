// What a host (a test, the CLI, the program) configures the simulator with
// and what it can read back from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    std::string reply;                           // the body answered, as the operation made it
    // What the client got when a fault kept the whole reply from it: "reset"
    // or "cut"; empty when it got what `reply` holds.
    std::string delivery;
    std::uint64_t id = 0;  // from 0 in arrival order, given when it is recorded
};

// A sub-account as created under an application. The token and the VoIP
// password are what the platform gives back, so the simulator keeps them.
struct SubAccount {
    std::string appId;
    std::string subAccountSid;  // 32 hex digits
    std::string subToken;       // 32 hex digits
    std::string voipAccount;    // 14 digits
    std::string voipPwd;        // 8 hex digits
    std::string dateCreated;    // "yyyy-MM-dd HH:mm:ss", local time
    std::string friendlyName;   // UTF-8
};

// Texts below are as the body carried them once XML entities are resolved:
// UTF-8 when the host sent UTF-8, the host's own bytes otherwise.

// An accepted template SMS.
struct RecordedMessage {
    std::string accountSid;
    std::string appId;
    std::string to;
    std::string templateId;
    std::optional<std::vector<std::string>> datas;  // nullopt: the body had no datas element
    std::string smsMessageSid;
    std::string dateCreated;  // when it was accepted, "yyyy-MM-dd HH:mm:ss"
    std::int64_t timeMs = 0;  // wall clock when it was recorded, ms since the epoch
    std::uint64_t id = 0;     // from 0 in arrival order, given when it is recorded
};

// An accepted landing call, voice verification or IVR dial.
struct RecordedCall {
    std::string operation;  // its path: "Calls/LandingCalls", "Calls/VoiceVerify" or "ivr/dial"
    std::string accountSid;
    std::string appId;
    std::string to;          // the number called; the Dial element's number for the IVR dial
    std::string verifyCode;  // voice verification only
    // Every other element of the body (for the IVR dial: every other
    // attribute of Dial) that was sent, with its text; an element sent empty
    // is here with an empty text, one not sent is absent. The first of
    // repeated names wins.
    std::map<std::string, std::string> settings;
    std::string callSid;
    std::string dateCreated;  // when it was accepted, "yyyy-MM-dd HH:mm:ss"
    std::int64_t timeMs = 0;  // wall clock when it was recorded, ms since the epoch
    std::uint64_t id = 0;     // from 0 in arrival order, given when it is recorded
};

// How many requests, messages, calls and callback attempts are kept; older
// ones are dropped as new ones come. Sub-accounts are state and all kept.
inline constexpr std::size_t kDefaultKeep = 10000;

class FaultInjector;

struct Options {
    std::vector<Account> accounts;
    std::vector<std::string> appIds;
    // Template ids per application; an application without an entry has
    // the one template "1".
    std::map<std::string, std::vector<std::string>> templateIds;
    // Where sub-accounts are kept across runs (JSON, mode 0600); empty: in
    // memory only. A file that does not load makes start() fail.
    std::string statePath;
    bool tls = true;
    std::string bindHost = "127.0.0.1";
    int port = 0;  // 0: an ephemeral port, read it back with Server::port()
    int timestampWindowSeconds = 300;
    // Where the generated CA certificate goes; empty: a temporary file that
    // the server removes when it is destroyed.
    std::string caPemPath;
    // With caPemPath: the CA's key (mode 0600), so the CA is kept across
    // runs. Both files are used when they hold a CA valid for a while yet,
    // else a new one is made and written there.
    std::string caKeyPemPath;
    // The newest this many requests, messages and calls are kept (at least 1).
    std::size_t keep = kDefaultKeep;
    // Called on a server thread after each answered request, once it is recorded.
    std::function<void(const RecordedRequest &)> onRequest;
    // Called on a server thread for each accepted message or call, after it is recorded.
    std::function<void(const RecordedMessage &)> onMessage;
    std::function<void(const RecordedCall &)> onCall;
    // Requests per account and second the platform takes (a token bucket);
    // beyond it the answer is 429 with Retry-After. 0: no limit.
    double rateLimit = 0;
    // Faults on demand; null: every request is answered as it should be.
    std::shared_ptr<FaultInjector> faults;
};

}  // namespace quilvo_sim
