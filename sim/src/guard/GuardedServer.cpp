/*
 * Replaces httplib's handling of an accepted connection with a timed and bounded one. On a pool
 * thread, process_and_close_socket makes the socket non-blocking, wraps it in a ConnectionStream,
 * lets serveRequests run request after request, and closes it. The TLS server differs in its
 * session, its handshake and the closing notice it sends. Both hand the stream a reference to
 * httplib's listening socket, through which a stop reaches every wait.
 */
#include "GuardedServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ConnectionStream.h"
#include "GrowingPool.h"
#include "RequestHead.h"

namespace quilvo_sim {
namespace {

constexpr int kTooLarge = 431;

using ProcessRequest = std::function<bool(httplib::Stream &, bool last, bool &closed)>;

void useGrowingPool(httplib::Server &server, size_t workers) {
    // httplib calls this when it starts to listen and owns the pool it gets, so the factory has to
    // be in place before then.
    server.new_task_queue = [workers] { return new GrowingPool(workers); };
}

// The deadlines depend on this: a blocking recv or send would sit in the kernel and never reach
// the timed wait. The other flags are kept.
void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// After a reset fault the number stands for /dev/null; shutdown then merely fails, and close
// releases it.
void closeSocket(int fd) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// Request after request on one connection, each head read ahead and checked
// before httplib sees it.
void serveRequests(ConnectionStream &stream, const ConnectionLimits &limits,
                   const HeadRefused &refused, const ProcessRequest &process) {
    for (size_t served = 0; served < limits.requestsPerConnection; ++served) {
        RequestHead head = readRequestHead(stream, limits);
        if (head.outcome == HeadOutcome::kGone) return;
        if (head.outcome == HeadOutcome::kTooLarge) {
            // The callback may be empty, and calling an empty std::function throws.
            if (refused) refused(head.method, head.target, kTooLarge);
            refuseHead(stream);
            return;
        }
        // Replaces the head's deadline, so time spent on the head does not shorten the body's.
        stream.setReadDeadline(std::chrono::steady_clock::now() + limits.body);
        // Known before the request is processed, so that httplib can announce the close in the
        // reply. With a limit of 100, the request with `served` at 99 is the last.
        bool last = served + 1 == limits.requestsPerConnection || stream.stopping();
        bool closed = false;
        if (!process(stream, last, closed) || closed || last) return;
    }
}

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits, HeadRefused refused)
    : m_limits(limits), m_refused(std::move(refused)) {
    useGrowingPool(*this, m_limits.workers);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    makeNonBlocking(sock);
    {
        PlainIo io(sock);
        ConnectionStream stream(io, m_limits.write, svr_sock_);
        serveRequests(stream, m_limits, m_refused,
                      [this](httplib::Stream &s, bool last, bool &closed) {
                          return process_request(s, last, closed, nullptr);
                      });
    }
    closeSocket(sock);
    return true;
}

GuardedTlsServer::GuardedTlsServer(const std::function<bool(SSL_CTX &)> &setup,
                                   ConnectionLimits limits, HeadRefused refused)
    : httplib::SSLServer(setup), m_limits(limits), m_refused(std::move(refused)) {
    useGrowingPool(*this, m_limits.workers);
}

bool GuardedTlsServer::process_and_close_socket(socket_t sock) {
    makeNonBlocking(sock);
    SSL *ssl = SSL_new(ssl_context());
    if (ssl != nullptr && SSL_set_fd(ssl, sock) == 1) {
        // From here `io` owns the session and frees it at the end of this block, before the socket
        // is closed. The SSL_free below covers only a session that never got its socket.
        TlsIo io(sock, ssl);
        ConnectionStream stream(io, m_limits.write, svr_sock_);
        // A handshake is brief; one that trickles is treated as idle.
        Deadline handshakeEnd = std::chrono::steady_clock::now() + m_limits.idle;
        IoStep step = io.handshake();
        // Repeats while the handshake waits for the peer; success, failure, the idle limit or a
        // stop ends it. The end time is fixed once, so trickled bytes do not extend it.
        while (step.bytes < 0 && step.waitFor != 0 &&
               waitReady(sock, step.waitFor, handshakeEnd, svr_sock_)) {
            step = io.handshake();
        }
        if (step.bytes > 0) {
            serveRequests(stream, m_limits, m_refused,
                          [this, ssl](httplib::Stream &s, bool last, bool &closed) {
                              // Gives handlers access to the TLS session, which lives only as long
                              // as this connection.
                              return process_request(
                                  s, last, closed, [ssl](httplib::Request &req) { req.ssl = ssl; });
                          });
            io.closeWriting();
        }
    } else if (ssl != nullptr) {
        SSL_free(ssl);
    }
    closeSocket(sock);
    return true;
}

}  // namespace quilvo_sim
