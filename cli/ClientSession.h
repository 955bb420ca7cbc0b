// What every sub-command that calls an operation does first: find the server
// (or start the embedded simulator when nothing is configured), read the
// token, make the log folder and configure the library. The library's
// client ends with the session.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EmbeddedSim.h"
#include "LibrarySetup.h"
#include "Settings.h"

namespace quilvo_cli {

// What answers when nothing is configured.
enum class Embedded { kSandbox, kThrowaway };

class ClientSession {
public:
    // needsAppId: the operation fails without an application id, so a
    // configured server without one is a usage error.
    ClientSession(ServerSettings server, RunSettings run, bool needsAppId,
                  Embedded embedded = Embedded::kSandbox);
    ~ClientSession();
    ClientSession(const ClientSession &) = delete;
    ClientSession &operator=(const ClientSession &) = delete;

    // kExitOk, or the exit status once the failure has been reported.
    int open();

    const std::vector<Call> &calls() const { return m_calls; }
    const EmbeddedSim *sim() const { return m_sim.get(); }  // null with --server
    EmbeddedSim *sim() { return m_sim.get(); }
    bool json() const { return m_run.json; }

private:
    int resolveServer(Connection &connection);
    int startEmbeddedSim(Connection &connection);
    int prepareLog();

    ServerSettings m_server;
    RunSettings m_run;
    bool m_needsAppId;
    Embedded m_embedded;
    std::string m_logDir;  // empty: no log file
    std::string m_proxy;
    std::unique_ptr<EmbeddedSim> m_sim;
    std::vector<Call> m_calls;
};

}  // namespace quilvo_cli
