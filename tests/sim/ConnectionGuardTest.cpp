// Clients that stall, idle or pile up headers: each is dropped or refused
// within the limits, and none holds the server from the others.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SimServer.h"

namespace {

using std::chrono::milliseconds;

class Connection {
public:
    explicit Connection(int port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        timeval timeout{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    ~Connection() { close(m_fd); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool connected() const { return m_connected; }
    bool send(const std::string &bytes) const {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // What arrives until the server closes (or 5 s pass without a byte).
    std::string receiveAll() const {
        std::string reply;
        char buffer[4096];
        for (int reads = 0; reads < 10000; ++reads) {
            ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
        return reply;
    }
    // True once the server has closed its end, waiting at most `limit`.
    bool closedWithin(milliseconds limit) const {
        auto end = std::chrono::steady_clock::now() + limit;
        char byte;
        while (std::chrono::steady_clock::now() < end) {
            ssize_t n = recv(m_fd, &byte, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// Room for a few hundred connections on both ends in this one process.
void raiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

quilvo_sim::Options plainOptions(quilvo_sim::ConnectionLimits limits) {
    quilvo_sim::Options options;
    options.accounts = {{"AC1", "token"}};
    options.appIds = {"APP1"};
    options.tls = false;
    options.limits = limits;
    return options;
}

const std::string kSmallRequest =
    "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

std::string requestWithHeaders(size_t count, size_t valueBytes) {
    std::string request = "GET /many HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (size_t i = 0; i < count; ++i) {
        request += "X-" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
    }
    return request + "\r\n";
}

// With --threads too: the threads it keeps ready are no fixed pool, and it
// may ask for more than the workers' bound.
TEST(ConnectionGuard, StalledAndIdleClientsDoNotStarveTheRest) {
    raiseDescriptorLimit();
    struct Case {
        size_t threads, workers;
        int stalled;
    };
    for (const Case &c : {Case{0, 1024, 300}, Case{8, 1024, 300}, Case{40, 4, 20}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", workers " +
                     std::to_string(c.workers));
        quilvo_sim::ConnectionLimits limits;
        limits.idle = limits.head = std::chrono::seconds(30);
        limits.workers = c.workers;
        quilvo_sim::Options options = plainOptions(limits);
        options.threads = c.threads;
        quilvo_sim::Server server(options);
        ASSERT_TRUE(server.start()) << server.error();
        std::vector<std::unique_ptr<Connection>> stalled;
        for (int i = 0; i < c.stalled; ++i) {
            stalled.push_back(std::make_unique<Connection>(server.port()));
            ASSERT_TRUE(stalled.back()->connected());
            // Half send the start of a head and no more, half nothing at all.
            if (i % 2 == 0) {
                ASSERT_TRUE(stalled.back()->send("GET / HTTP/1.1\r\nX-Slow: a"));
            }
        }
        Connection fresh(server.port());
        ASSERT_TRUE(fresh.send(kSmallRequest));
        // Answered well inside the stalled clients' 30 s, or the receive timeout ends it empty.
        EXPECT_EQ(0u, fresh.receiveAll().find("HTTP/1.1 404")) << "a fresh request waited";
    }
}

TEST(ConnectionGuard, SlowHeadsIdleAndKeptConnectionsAreClosed) {
    quilvo_sim::ConnectionLimits limits;
    limits.idle = milliseconds(300);
    limits.head = milliseconds(600);
    quilvo_sim::Server server(plainOptions(limits));
    ASSERT_TRUE(server.start()) << server.error();

    Connection idle(server.port());
    EXPECT_TRUE(idle.closedWithin(milliseconds(3000))) << "an idle connection stays open";

    Connection kept(server.port());
    ASSERT_TRUE(kept.send("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_TRUE(kept.closedWithin(milliseconds(3000))) << "a kept connection stays open";

    // A header byte every 50 ms keeps every read short but the head never ends.
    Connection trickle(server.port());
    bool closed = false;
    for (int i = 0; i < 60 && !closed; ++i) {
        closed = !trickle.send(i == 0 ? "GET / HTTP/1.1\r\nX-Slow: " : "a") ||
                 trickle.closedWithin(milliseconds(50));
    }
    EXPECT_TRUE(closed) << "a trickling head holds its connection";
}

TEST(ConnectionGuard, HeadsBeyondTheBoundAreAnswered431AndRecordedSmall) {
    quilvo_sim::Server server(plainOptions({}));
    ASSERT_TRUE(server.start()) << server.error();
    struct Case {
        const char *name;
        size_t headers, valueBytes;
        bool refused;
    } cases[] = {
        {"a hundred headers in all", 97, 10, false},
        {"one header line too many", 99, 10, true},
        {"few lines, too many bytes", 10, 7000, true},
        {"three hundred thousand lines", 300000, 1, true},
    };
    for (const Case &c : cases) {
        Connection client(server.port());
        std::string request = requestWithHeaders(c.headers, c.valueBytes);
        // The refusal comes while the client is still sending.
        std::thread sender([&] { client.send(request); });
        std::string reply = client.receiveAll();
        sender.join();
        EXPECT_EQ(c.refused, reply.rfind("HTTP/1.1 431 ", 0) == 0) << c.name << ": " << reply;
        auto kept = server.requests();
        ASSERT_FALSE(kept.empty()) << c.name;
        EXPECT_EQ(c.refused ? 431 : 404, kept.back().httpStatus) << c.name;
        EXPECT_EQ("/many", kept.back().target) << c.name;
        EXPECT_LE(kept.back().headers.size(), 100u) << c.name;
    }
}

}  // namespace
