// libcurl sending the account query the way the library does: signed,
// verifying the peer, in the reuse mode of the row it is compared in.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "BenchClient.h"
#include "Target.h"

namespace quilvo_bench {

class CurlClient : public BenchClient {
public:
    // Fresh: a new easy handle per call and "Connection: close". Resumed:
    // the same, with TLS sessions shared through a share handle. KeptAlive:
    // one easy handle for every call, its connection kept.
    CurlClient(Target target, Mode mode);
    ~CurlClient() override;
    bool call() override;
    // The body of the last reply.
    const std::string &lastBody() const { return m_lastBody; }

private:
    struct EasyFree {
        void operator()(CURL *easy) const;
    };
    struct ShareFree {
        void operator()(CURLSH *share) const;
    };

    void setTrust(CURL *easy) const;

    Target m_target;
    Mode m_mode;
    std::unique_ptr<CURL, EasyFree> m_kept;
    std::unique_ptr<CURLSH, ShareFree> m_share;
    std::string m_lastBody;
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
