// The library as a host sees it: only the exported C functions.
#pragma once

#include <string>

#include "BenchClient.h"
#include "Target.h"

namespace quilvo_bench {

class LibraryClient : public BenchClient {
public:
    LibraryClient(Target target, Mode mode, int logLevel);

    // init, the trust setting, keep-alive and the account for this mode.
    bool activate() override;
    // A fresh TLS call must find no session: against a server that would
    // resume one, the trust setting is made again (which drops the sessions
    // and the context) before each.
    void prepare() override;
    bool preparesSettings() const override;
    bool call() override;

private:
    const char *caFile() const;

    Target m_target;
    Mode m_mode;
    int m_logLevel;
};

}  // namespace quilvo_bench
