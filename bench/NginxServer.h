// A private nginx on ephemeral loopback ports, TLS and plain, answering
// every request with one fixed account reply: a server fast enough that the
// clients' own cost shows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Target.h"
#include "nginx/PrivateNginx.h"

namespace quilvo_bench {

class NginxServer {
public:
    // One worker per CPU of workerCpus, pinned to it; none: one per core,
    // where the system puts them.
    explicit NginxServer(std::vector<int> workerCpus = {});
    ~NginxServer();  // stops nginx and removes its directory
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // Takes the account reply from the simulator at `simulator` (signed with
    // its account), then starts nginx; false, with why, when it cannot.
    bool start(const Target &simulator, std::string &why);

    Target tlsTarget() const;
    // A TLS port that issues no tickets and keeps no sessions.
    Target freshTlsTarget() const;
    Target plainTarget() const;

private:
    Target portTarget(std::size_t index, const char *address) const;

    std::filesystem::path m_dir;
    std::vector<int> m_workerCpus;
    Target m_account;
    std::unique_ptr<quilvo_nginx::PrivateNginx> m_nginx;
};

}  // namespace quilvo_bench
