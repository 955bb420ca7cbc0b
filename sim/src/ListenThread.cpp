#include "ListenThread.h"

#include <chrono>

namespace quilvo_sim {
namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

}  // namespace

bool ListenThread::start(const std::string &host, int port, std::string &why) {
    if (port == 0) {
        m_port = m_server.bind_to_any_port(host);
    } else if (m_server.bind_to_port(host, port)) {
        m_port = port;
    }
    if (m_port <= 0) {
        why = "cannot bind " + host + ":" + std::to_string(port);
        return false;
    }
    m_listenReturned = false;
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_listenReturned = true;
    });
    if (waitUntilRunning()) return true;
    stop();
    why = "the server did not start listening";
    return false;
}

bool ListenThread::waitUntilRunning() {
    auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (!m_server.is_running() && !m_listenReturned) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return m_server.is_running();
}

// httplib's stop() is a no-op until the listen loop runs, so wait for that
// (or for the loop to have given up) before stopping it.
void ListenThread::stop() {
    if (!m_thread.joinable()) return;
    while (!m_listenReturned) {
        if (m_server.is_running()) {
            m_server.stop();
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    m_thread.join();
}

}  // namespace quilvo_sim
