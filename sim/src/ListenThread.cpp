#include "ListenThread.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace quilvo_sim {
namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

// SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, with which a second
// simulator would quietly share the port of one already running (or of
// another program), each getting some of the connections.
void exclusivePortOptions(socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Why host:port cannot be bound, asked again of the system, since httplib
// keeps the reason to itself.
std::string bindFailureReason(const std::string &host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return "unknown address";
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    const int probe = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return std::strerror(errno);
    exclusivePortOptions(probe);
    const bool bound = ::bind(probe, found->ai_addr, found->ai_addrlen) == 0;
    const int error = errno;
    ::close(probe);
    if (!bound && error == EADDRINUSE) return "port already in use by another process";
    return bound ? "bind failed" : std::strerror(error);
}

}  // namespace

bool ListenThread::start(const std::string &host, int port, std::string &why) {
    socket_t bound = -1;
    m_server.set_socket_options([&bound](socket_t socket) {
        exclusivePortOptions(socket);
        bound = socket;
    });
    // Headers and body leave in separate writes; without this a kept-alive
    // client waits out its delayed ACK (tens of ms) on every reply.
    m_server.set_tcp_nodelay(true);
    if (port == 0) {
        m_port = m_server.bind_to_any_port(host);
    } else if (m_server.bind_to_port(host, port)) {
        m_port = port;
    }
    if (m_port <= 0) {
        m_port = -1;
        why = "cannot listen on " + host + ":" + std::to_string(port) + ": " +
              bindFailureReason(host, port);
        return false;
    }
    // httplib listens with a backlog of 5: more clients connecting at once
    // lose their SYN and wait a second for its retry.
    if (bound >= 0) ::listen(bound, SOMAXCONN);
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
