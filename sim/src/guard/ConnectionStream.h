// httplib's view of one connection, over a non-blocking socket or a TLS
// session on it: every read waits at most until a deadline the connection's
// course sets, every write at most the write limit, so no client holds a
// thread longer than the limits allow. Bytes read ahead (a request's head)
// are handed back first.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <string>

namespace quilvo_sim {

using Deadline = std::chrono::steady_clock::time_point;

// One read or write: bytes moved (0: the peer closed), or -1 with the
// readiness to wait for (0 when it failed for good).
struct IoStep {
    ssize_t bytes;
    short waitFor;
};

class ConnectionIo {
public:
    explicit ConnectionIo(int fd) : m_fd(fd) {}
    virtual ~ConnectionIo() = default;
    virtual IoStep read(char *data, size_t size) = 0;
    virtual IoStep write(const char *data, size_t size) = 0;
    virtual bool holdsUnread() const { return false; }
    virtual void closeWriting() = 0;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

class PlainIo : public ConnectionIo {
public:
    using ConnectionIo::ConnectionIo;
    IoStep read(char *data, size_t size) override;
    IoStep write(const char *data, size_t size) override;
    void closeWriting() override;
};

class TlsIo : public ConnectionIo {
public:
    TlsIo(int fd, SSL *ssl) : ConnectionIo(fd), m_ssl(ssl) {}
    ~TlsIo() override { SSL_free(m_ssl); }
    TlsIo(const TlsIo &) = delete;
    TlsIo &operator=(const TlsIo &) = delete;
    IoStep read(char *data, size_t size) override;
    IoStep write(const char *data, size_t size) override;
    bool holdsUnread() const override { return SSL_pending(m_ssl) > 0; }
    void closeWriting() override { SSL_shutdown(m_ssl); }
    IoStep handshake();
    SSL *session() const { return m_ssl; }

private:
    IoStep step(int result) const;
    SSL *m_ssl;
};

class ConnectionStream : public httplib::Stream {
public:
    // `listening` is the server's listening socket, which httplib sets to -1
    // when it stops: waits end early then.
    ConnectionStream(ConnectionIo &io, std::chrono::milliseconds writeLimit,
                     const std::atomic<int> &listening)
        : m_io(io), m_writeLimit(writeLimit), m_listening(listening) {}

    void setReadDeadline(Deadline deadline) { m_readDeadline = deadline; }
    // Bytes read ahead, read again before the connection's next ones.
    void unread(std::string bytes);
    // Waits until something can be read (true), or the deadline, a close or a stop (false).
    bool waitReadable(Deadline deadline) const;
    bool stopping() const { return m_listening == -1; }
    ConnectionIo &io() { return m_io; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    int socket() const override { return m_io.fd(); }

private:
    bool waitFor(short events, Deadline deadline) const;

    ConnectionIo &m_io;
    std::chrono::milliseconds m_writeLimit;
    const std::atomic<int> &m_listening;
    Deadline m_readDeadline{};
    std::string m_unread;
    size_t m_unreadAt = 0;
};

// Waits, in short slices so a stop is seen, until `fd` is ready for `events`.
bool waitReady(int fd, short events, Deadline deadline, const std::atomic<int> &listening);

}  // namespace quilvo_sim
