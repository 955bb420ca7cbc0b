/*
 * Fills gaps around cpp-httplib's request handling. routeWithBody registers a reader that gathers
 * the body itself and then calls either the handler or the refusal, and clientHeaders strips what
 * the library added. connectionSocket finds the descriptor behind a request, by its TLS session or
 * by matching both port numbers, and peerClosed can then ask that socket whether the client has
 * gone.
 */
#include "HttpIntake.h"

#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstdlib>
#include <iterator>
#include <memory>

namespace quilvo_sim {
namespace {

constexpr int kTooLarge = 413;
const char *const kServerAddedHeaders[] = {"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR",
                                           "REMOTE_PORT"};

httplib::Server::HandlerWithContentReader readingBody(const httplib::Server::Handler &handler,
                                                      const httplib::Server::Handler &refused) {
    // Both handlers are captured by value, since the server keeps the returned lambda after
    // routeWithBody has returned.
    return [handler, refused](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &reader) {
        httplib::Request full = req;
        bool tooLarge = false;
        bool read = reader([&](const char *data, size_t length) {
            // Checked before appending, so full.body never exceeds the limit: at 65536 bytes, one
            // more sets tooLarge, and returning false ends the read.
            tooLarge = full.body.size() + length > kLargestRequestBody;
            if (!tooLarge) full.body.append(data, length);
            return !tooLarge;
        });
        if (read) return handler(full, res);
        if (tooLarge) res.status = kTooLarge;
        full.body.clear();
        refused(full, res);
    };
}

int portOf(const sockaddr_storage &address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    }
    return -1;
}

bool isConnection(int fd, int localPort, int remotePort) {
    sockaddr_storage local{}, remote{};
    socklen_t localSize = sizeof local, remoteSize = sizeof remote;
    // getpeername fails on a listening socket, so one that shares the local port is not taken for
    // the connection.
    return getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) == 0 &&
           getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &remoteSize) == 0 &&
           portOf(local) == localPort && portOf(remote) == remotePort;
}

}  // namespace

// cpp-httplib hands a handler no socket; over TLS the session knows it, over
// plain TCP the one descriptor joining the two ports of the request is it.
int connectionSocket(const httplib::Request &req) {
    if (req.ssl != nullptr) return SSL_get_fd(req.ssl);
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir("/proc/self/fd"), closedir);
    if (!dir) return -1;
    while (dirent *entry = readdir(dir.get())) {
        int fd = std::atoi(entry->d_name);
        // atoi turns "." and ".." into 0, so the test for fd > 2 skips them along with the
        // standard streams.
        if (fd > 2 && isConnection(fd, req.local_port, req.remote_port)) return fd;
    }
    return -1;
}

bool peerClosed(int fd) {
    char byte;
    // recv gives 0 at the peer's end of stream; with nothing pending it gives -1, and MSG_PEEK
    // leaves a waiting byte for the next reader.
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void routeWithBody(httplib::Server &server, const std::string &pattern,
                   const httplib::Server::Handler &handler,
                   const httplib::Server::Handler &refused) {
    // This limit applies to the whole server, not just to pattern.
    server.set_payload_max_length(kLargestRequestBody);
    auto reading = readingBody(handler, refused);
    server.Post(pattern, reading)
        .Put(pattern, reading)
        .Patch(pattern, reading)
        .Delete(pattern, reading);
}

std::map<std::string, std::string> clientHeaders(const httplib::Request &req) {
    httplib::Headers headers = req.headers;
    // cpp-httplib adds its own after the client's, so the last of each name is its.
    for (const char *name : kServerAddedHeaders) {
        auto range = headers.equal_range(name);
        if (range.first != range.second) headers.erase(std::prev(range.second));
    }
    return std::map<std::string, std::string>(headers.begin(), headers.end());
}

}  // namespace quilvo_sim
