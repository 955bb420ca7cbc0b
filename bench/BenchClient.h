// What the timing loop drives: one client that sends one request per call.
#pragma once

#include <string>
#include <utility>

namespace quilvo_bench {

class BenchClient {
public:
    virtual ~BenchClient() = default;
    // Before each run of calls: puts process-wide settings (the library's)
    // in place for this client; false, with lastFailure(), when refused.
    virtual bool activate() { return true; }
    // Before each call, outside the measurement.
    virtual void prepare() {}
    // True when prepare() changes process-wide settings, which no other
    // thread's call may see happen.
    virtual bool preparesSettings() const { return false; }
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
