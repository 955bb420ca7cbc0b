// A small HTTP listener on 127.0.0.1 that takes the simulator's call
// reports: the first `refusals` posts to /cb get 503, the rest 200, and
// every body is kept. Link PkgConfig::CPP_HTTPLIB and quilvo_sim.
#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ListenThread.h"

namespace testing_support {

// Answers the first `refusals` posts with 503, then 200; keeps every body.
class CallbackListener {
public:
    explicit CallbackListener(int refusals) : m_refusals(refusals), m_thread(m_http) {
        m_http.Post("/cb", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bodies.push_back(req.body);
            res.status = static_cast<int>(m_bodies.size()) <= m_refusals ? 503 : 200;
        });
        std::string why;
        m_started = m_thread.start("127.0.0.1", 0, why);
    }
    bool started() const { return m_started; }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(m_thread.port()) + "/cb";
    }
    std::vector<std::string> bodies() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bodies;
    }
    // Waits (bounded) until `count` posts arrived.
    std::vector<std::string> waitForBodies(size_t count) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (bodies().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return bodies();
    }

private:
    const int m_refusals;
    httplib::Server m_http;
    quilvo_sim::ListenThread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_bodies;
    bool m_started = false;
};

}  // namespace testing_support
