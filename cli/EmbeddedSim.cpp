/*
 * Runs the simulator inside the command's own process, with either a throwaway account or the
 * sandbox's stored one. Both start methods prepare an account, an app id and options, then meet in
 * startWith(), which creates the server. The connection, the recorded requests and the console all
 * reach through that server, so one start must have succeeded before they are used.
 */
#include "EmbeddedSim.h"

#include <optional>

#include "ThrowawayAccount.h"
#include "console/ConsoleToken.h"

namespace quilvo_cli {

bool EmbeddedSim::startThrowaway(std::string &why) {
    std::optional<quilvo_sim::Account> account = quilvo_sim::throwawayAccount();
    if (!account) {
        why = "no random source for the throwaway token";
        return false;
    }
    m_account = *account;
    m_appId = quilvo_sim::kDemoAppId;
    quilvo_sim::Options options;
    options.accounts = {m_account};
    options.appIds = {m_appId};
    return startWith(options, why);
}

bool EmbeddedSim::startSandbox(std::string &why) {
    m_folder = std::make_unique<SandboxFolder>();
    if (!m_folder->open(why)) return false;
    m_account = m_folder->account();
    m_appId = m_folder->appId();
    quilvo_sim::Options options;
    options.accounts = {m_account};
    options.appIds = {m_appId};
    options.statePath = m_folder->statePath();
    options.caPemPath = m_folder->caPath();
    options.caKeyPemPath = m_folder->caKeyPath();
    options.port = m_folder->port();
    // Its usual port taken by something else: any port serves this run.
    bool started = startWith(options, why);
    // Port 0 lets the system choose a free one. When the first try already used 0 there is nothing
    // different to attempt, so it is not repeated.
    if (!started && options.port != 0) {
        options.port = 0;
        started = startWith(options, why);
    }
    // The port it serves on now, so sandbox info and profiles that follow
    // the sandbox find it.
    return started && m_folder->savePort(m_server->port(), why);
}

bool EmbeddedSim::startWith(const quilvo_sim::Options &options, std::string &why) {
    m_sandbox = std::make_unique<quilvo_sim::Sandbox>(options, quilvo_sim::SandboxSettings{});
    // Points into m_sandbox and owns nothing, so the two are set and cleared together.
    m_server = &m_sandbox->server();
    if (m_sandbox->start()) return true;
    // The error text belongs to the sandbox and has to be taken before the reset destroys it.
    why = "the embedded simulator did not start: " + m_sandbox->error();
    m_sandbox.reset();
    m_server = nullptr;
    return false;
}

// Returns the console's URL, or an empty text with the reason in why. An empty token still starts
// the console, but it is then recorded as not writable.
std::string EmbeddedSim::startConsole(const std::string &tokenFile, std::string &why) {
    quilvo_sim::ConsoleSettings settings;
    settings.enabled = true;
    std::optional<std::string> token = quilvo_sim::readConsoleToken(tokenFile, why);
    if (!token) return "";
    settings.token = *token;
    m_consoleWritable = !token->empty();
    if (m_sandbox->startConsole(settings)) return m_sandbox->consoleUrl();
    why = m_sandbox->error();
    return "";
}

Connection EmbeddedSim::connection() const {
    return {m_server->serverAddress(), m_server->port(), m_server->caPemPath(), m_account.sid,
            m_account.token,           m_appId};
}

std::vector<quilvo_sim::RecordedRequest> EmbeddedSim::requests() const {
    return m_server->requests();
}

std::vector<quilvo_sim::RecordedMessage> EmbeddedSim::messages() const {
    return m_server->messages();
}

std::vector<quilvo_sim::RecordedCall> EmbeddedSim::calls() const { return m_server->calls(); }

std::vector<quilvo_sim::SubAccount> EmbeddedSim::subAccounts() const {
    return m_server->subAccounts();
}

}  // namespace quilvo_cli
