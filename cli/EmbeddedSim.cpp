#include "EmbeddedSim.h"

#include <optional>

#include "ThrowawayAccount.h"
#include "console/ConsoleToken.h"

namespace quilvo_cli {

bool EmbeddedSim::start(std::string &why) {
    std::optional<quilvo_sim::Account> account = quilvo_sim::throwawayAccount();
    if (!account) {
        why = "no random source for the throwaway token";
        return false;
    }
    m_account = *account;
    quilvo_sim::Options options;
    options.accounts = {m_account};
    options.appIds = {quilvo_sim::kDemoAppId};
    m_sandbox = std::make_unique<quilvo_sim::Sandbox>(options, quilvo_sim::SandboxSettings{});
    m_server = &m_sandbox->server();
    if (m_sandbox->start()) return true;
    why = "the embedded simulator did not start: " + m_sandbox->error();
    m_sandbox.reset();
    m_server = nullptr;
    return false;
}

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
    return {m_server->serverAddress(), m_server->port(),      m_server->caPemPath(), m_account.sid,
            m_account.token,           quilvo_sim::kDemoAppId};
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
