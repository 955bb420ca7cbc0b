// A cpp-httplib server bound to a host and port and served on a thread of
// its own, ready when start() returns. The port is its alone: a second
// server on a busy port fails to start instead of sharing it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace quilvo_sim {

class ListenThread {
public:
    explicit ListenThread(httplib::Server &server) : m_server(server) {}
    ~ListenThread() { stop(); }
    ListenThread(const ListenThread &) = delete;
    ListenThread &operator=(const ListenThread &) = delete;

    // Binds (port 0: any free one), starts listening and waits until
    // connections are accepted. False, with why ("cannot listen on
    // host:port: reason"), when any of that fails.
    bool start(const std::string &host, int port, std::string &why);
    // Stops accepting, finishes the requests in hand and joins.
    void stop();

    int port() const { return m_port; }

private:
    bool waitUntilRunning();

    httplib::Server &m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenReturned{false};
    int m_port = -1;
};

}  // namespace quilvo_sim
