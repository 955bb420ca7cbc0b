// Event streams held open on a console, each on a plain socket of its own,
// the way many browser tabs hold them: opened, greeted, then left waiting.
//
//   testing_support::OpenStreams streams;
//   int opened = streams.open(port, 64);   // how many were greeted
//   int status = streams.statusOfOneMore(port);   // 503 beyond the cap
//   streams.closeOne();
//
// Header-only; every read is bounded; the destructor closes them all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

class OpenStreams {
public:
    OpenStreams() = default;
    ~OpenStreams() {
        for (int fd : m_sockets) close(fd);
    }
    OpenStreams(const OpenStreams &) = delete;
    OpenStreams &operator=(const OpenStreams &) = delete;

    // Opens `count` streams to /api/events; returns how many the console greeted.
    int open(int port, int count) {
        int greeted = 0;
        for (int i = 0; i < count; ++i) {
            int fd = -1;
            std::string head = request(port, fd);
            if (fd < 0) continue;
            m_sockets.push_back(fd);
            if (head.find(": connected") != std::string::npos) ++greeted;
        }
        return greeted;
    }

    // Closes the stream opened last, as a tab that is closed or reloaded does.
    void closeOne() {
        if (m_sockets.empty()) return;
        close(m_sockets.back());
        m_sockets.pop_back();
    }

    // The HTTP status the console gives one more stream (0: no answer); that one is closed.
    static int statusOfOneMore(int port) {
        int fd = -1;
        std::string head = request(port, fd);
        if (fd >= 0) close(fd);
        if (head.compare(0, 9, "HTTP/1.1 ") != 0 || head.size() < 12) return 0;
        return std::stoi(head.substr(9, 3));
    }

private:
    // Sends the request and reads until the greeting or a whole refusal came, for at most 5 s.
    static std::string request(int port, int &fd) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string text =
            "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nAccept: text/event-stream\r\n\r\n";
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
            if (fd >= 0) close(fd);
            fd = -1;
            return "";
        }
        std::string head;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (head.find(": connected") == std::string::npos &&
               head.find("}") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char chunk[4096];
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            head.append(chunk, static_cast<size_t>(n));
        }
        return head;
    }

    std::vector<int> m_sockets;
};

}  // namespace testing_support
