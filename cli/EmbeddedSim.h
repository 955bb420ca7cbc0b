// A simulator on 127.0.0.1 for this run alone, over TLS with its own CA and
// a throwaway account whose token is random and never shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LibrarySetup.h"
#include "SimServer.h"
#include "sandbox/Sandbox.h"

namespace quilvo_cli {

class EmbeddedSim {
public:
    // False, with why, when no token could be made or the server did not start.
    bool start(std::string &why);
    // The simulator's web console on an ephemeral port of 127.0.0.1, writable
    // with the token of `tokenFile` or QUILVO_SIM_CONSOLE_TOKEN; its address,
    // or empty with why.
    std::string startConsole(const std::string &tokenFile, std::string &why);
    bool consoleWritable() const { return m_consoleWritable; }
    Connection connection() const;
    std::vector<quilvo_sim::RecordedRequest> requests() const;
    std::vector<quilvo_sim::RecordedMessage> messages() const;
    std::vector<quilvo_sim::RecordedCall> calls() const;
    std::vector<quilvo_sim::SubAccount> subAccounts() const;

private:
    std::unique_ptr<quilvo_sim::Sandbox> m_sandbox;
    quilvo_sim::Server *m_server = nullptr;  // the sandbox's
    quilvo_sim::Account m_account;
    bool m_consoleWritable = false;
};

}  // namespace quilvo_cli
