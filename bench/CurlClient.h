// libcurl sending the account query the way the library does: signed, over
// a connection of its own, verifying the peer against the simulator's CA.
#pragma once

#include <utility>

#include "BenchClient.h"
#include "Target.h"

namespace quilvo_bench {

class CurlClient : public BenchClient {
public:
    explicit CurlClient(Target target) : m_target(std::move(target)) {}
    bool call() override;

private:
    Target m_target;
};

// curl_global_init for the life of the program.
class CurlGlobal {
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal &) = delete;
    CurlGlobal &operator=(const CurlGlobal &) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

}  // namespace quilvo_bench
