// What the timing loop drives: one client that sends one request per call.
#pragma once

#include <string>
#include <utility>

namespace quilvo_bench {

class BenchClient {
public:
    virtual ~BenchClient() = default;
    // One complete request and the check of its reply; false on any failure.
    virtual bool call() = 0;
    const std::string &lastFailure() const { return m_lastFailure; }

protected:
    bool fail(std::string why) {
        m_lastFailure = std::move(why);
        return false;
    }

private:
    std::string m_lastFailure;
};

}  // namespace quilvo_bench
