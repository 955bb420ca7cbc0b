// A simulator on 127.0.0.1 inside this run, over TLS: the user's sandbox,
// which keeps its account, CA, sub-accounts and messages between runs, or
// one with a throwaway account and CA for the demo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LibrarySetup.h"
#include "SandboxFolder.h"
#include "SimServer.h"
#include "sandbox/Sandbox.h"

namespace quilvo_cli {

class EmbeddedSim {
public:
    // False, with why, when no token could be made or the server did not start.
    bool startThrowaway(std::string &why);
    // The sandbox on the port it served on before when that is free.
    bool startSandbox(std::string &why);
    // The simulator's web console on an ephemeral port of 127.0.0.1, writable
    // with the token of `tokenFile` or QUILVO_SIM_CONSOLE_TOKEN; its address,
    // or empty with why.
    std::string startConsole(const std::string &tokenFile, std::string &why);
    bool consoleWritable() const { return m_consoleWritable; }
    Connection connection() const;
    const SandboxFolder *sandbox() const { return m_folder.get(); }  // null: throwaway
    std::vector<quilvo_sim::RecordedRequest> requests() const;
    std::vector<quilvo_sim::RecordedMessage> messages() const;
    std::vector<quilvo_sim::RecordedCall> calls() const;
    std::vector<quilvo_sim::SubAccount> subAccounts() const;

private:
    bool startWith(const quilvo_sim::Options &options, std::string &why);

    std::unique_ptr<SandboxFolder> m_folder;
    std::unique_ptr<quilvo_sim::Sandbox> m_sandbox;
    quilvo_sim::Server *m_server = nullptr;  // the sandbox's
    quilvo_sim::Account m_account;
    std::string m_appId;
    bool m_consoleWritable = false;
};

}  // namespace quilvo_cli
