// The library as a host sees it: only the exported C functions.
#pragma once

#include <string>

#include "BenchClient.h"
#include "Target.h"

namespace quilvo_bench {

class LibraryClient : public BenchClient {
public:
    LibraryClient() = default;
    ~LibraryClient() override;  // releases the library's client
    LibraryClient(const LibraryClient &) = delete;
    LibraryClient &operator=(const LibraryClient &) = delete;

    // Configures the library for target; false, with lastFailure(), when an
    // export refuses.
    bool configure(const Target &target, int logLevel);
    bool call() override;

private:
    bool m_configured = false;
};

}  // namespace quilvo_bench
