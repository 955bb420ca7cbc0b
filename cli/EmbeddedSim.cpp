#include "EmbeddedSim.h"

#include <optional>

#include "ThrowawayAccount.h"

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
    m_server = std::make_unique<quilvo_sim::Server>(options);
    if (m_server->start()) return true;
    why = "the embedded simulator did not start: " + m_server->error();
    m_server.reset();
    return false;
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
