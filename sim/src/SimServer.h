// The embeddable platform simulator: a host starts it on a thread, points
// the library at serverAddress() and port(), and reads back what arrived.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RecordLog.h"
#include "SimConfig.h"

namespace quilvo_sim {

class Server {
public:
    explicit Server(Options options);
    ~Server();  // stops the server and removes a temporary CA file
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Loads the state file (Options::statePath), generates the CA and server certificate (TLS),
    // binds, starts serving on a thread of its own and returns once connections are accepted.
    // False, with error() saying why, when any of that fails.
    bool start();
    // Stops accepting, finishes the requests in hand and joins the thread.
    // Stops accepting connections for `seconds` (a client's connect is
    // refused: nothing of its request is sent), then accepts again on the
    // same port. False when not started or already refusing.
    bool refuseConnectionsFor(int seconds);
    void stop();

    int port() const;                   // -1 before a successful start
    std::string serverAddress() const;  // "https://127.0.0.1" or "http://127.0.0.1", for init
    std::string caPemPath() const;      // PEM of the generated CA; empty for plain TCP
    std::string error() const;
    // The newest Options::keep requests, messages and calls, in arrival
    // order; safe to call while requests are served.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedMessage> messages() const;
    std::vector<RecordedCall> calls() const;
    std::vector<SubAccount> subAccounts() const;  // every application's, in creation order
    // The same, newest ones only (Options::keep), for reading a page at a time.
    const RecordLog<RecordedRequest> &requestLog() const;
    const RecordLog<RecordedMessage> &messageLog() const;
    const RecordLog<RecordedCall> &callLog() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quilvo_sim
