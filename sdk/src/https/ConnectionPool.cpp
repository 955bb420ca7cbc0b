/*
 * Keeps idle connections per peer in one process-wide pool and moves ownership of them in and out.
 * An exchange reads epoch(), calls take(), and later hands its connection to giveBack() with that
 * epoch, so that a closeAll() in between makes the pool close it instead of keeping it. Each
 * peer's queue runs from the oldest kept to the newest. One mutex guards the queues, and
 * connections to be closed are first collected so that their closing happens outside it.
 */
#include "https/ConnectionPool.h"

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Socket.h"

namespace pool {
namespace {

using Clock = std::chrono::steady_clock;

struct Idle {
    TConnection connection;
    Clock::time_point expires;
    std::thread::id keptBy;
};

class TPool {
public:
    void put(const std::string &peer, TConnection connection, int keepSeconds, unsigned takenAt) {
        // Declared before the lock and so destroyed after it is released: the TLS shutdown and
        // socket close in the destructors do not hold up other threads. Swapping the two lines
        // would lose this.
        std::deque<Idle> closing;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Compared under the mutex, so clear() cannot slip in between the test and the insertion.
        // A connection taken at epoch 3 and returned at epoch 4 is closed.
        if (takenAt != m_epoch) {
            closing.push_back({std::move(connection), Clock::now(), {}});
            return;
        }
        dropExpired(closing);
        std::deque<Idle> &idle = m_idle[peer];
        // With 8 already kept, the front one leaves before the new one enters, so a queue does not
        // grow past 8.
        if (idle.size() >= static_cast<std::size_t>(kIdlePerPeer)) {
            closing.push_back(std::move(idle.front()));
            idle.pop_front();
        }
        idle.push_back({std::move(connection), Clock::now() + std::chrono::seconds(keepSeconds),
                        std::this_thread::get_id()});
    }

    // An idle connection of the peer, the newest this thread gave back if
    // any (its TLS state is still in this core's caches), else the newest;
    // whether it is still open is asked outside the lock, which the other
    // threads need meanwhile.
    bool take(const std::string &peer, TConnection &connection) {
        for (;;) {
            Idle newest;
            if (!takeNewest(peer, newest)) return false;
            // A stale connection is closed when newest goes out of scope, and the loop tries the
            // next one. It ends because each round removes one entry.
            if (newest.connection.idleAndOpen()) {
                connection = std::move(newest.connection);
                return true;
            }
        }
    }

    void clear() {
        std::map<std::string, std::deque<Idle>> closing;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_epoch;
        closing.swap(m_idle);
    }

    unsigned epoch() const { return m_epoch.load(std::memory_order_acquire); }

private:
    bool takeNewest(const std::string &peer, Idle &newest) {
        std::deque<Idle> closing;
        std::lock_guard<std::mutex> lock(m_mutex);
        dropExpired(closing);
        const auto found = m_idle.find(peer);
        if (found == m_idle.end() || found->second.empty()) return false;
        std::deque<Idle> &idle = found->second;
        auto chosen = std::prev(idle.end());
        for (auto at = idle.rbegin(); at != idle.rend(); ++at) {
            if (at->keptBy == std::this_thread::get_id()) {
                // base() points one past the element a reverse iterator refers to. With entries 0,
                // 1, 2 and a match at 1, base() is at 2 and prev gives 1.
                chosen = std::prev(at.base());
                break;
            }
        }
        newest = std::move(*chosen);
        idle.erase(chosen);
        return true;
    }

    void dropExpired(std::deque<Idle> &closing) {
        const Clock::time_point now = Clock::now();
        for (auto peer = m_idle.begin(); peer != m_idle.end();) {
            std::deque<Idle> &idle = peer->second;
            while (!idle.empty() && idle.front().expires <= now) {
                closing.push_back(std::move(idle.front()));
                idle.pop_front();
            }
            // erase returns the next peer, so the loop goes on with a valid iterator after
            // removing an empty queue.
            peer = idle.empty() ? m_idle.erase(peer) : std::next(peer);
        }
    }

    std::mutex m_mutex;
    std::atomic<unsigned> m_epoch{0};  // changed under m_mutex
    std::map<std::string, std::deque<Idle>> m_idle;
};

// Never destroyed: idle TLS connections must not be freed after OpenSSL's
// own clean-up at exit; the system closes their sockets.
TPool &processPool() {
    static TPool *const pool = new TPool;
    return *pool;
}

}  // namespace

TConnection::TConnection(int socket, ssl_st *ssl, std::shared_ptr<tls::TTlsContext> context)
    : m_socket(socket), m_ssl(ssl), m_context(std::move(context)) {}

TConnection::~TConnection() { close(); }

TConnection::TConnection(TConnection &&other) noexcept
    : m_socket(other.m_socket), m_ssl(other.m_ssl), m_context(std::move(other.m_context)) {
    // Empties the source so that its destructor does not close the same socket and session again.
    other.release();
}

TConnection &TConnection::operator=(TConnection &&other) noexcept {
    // Without this test, a self-move would close the very connection it is meant to keep.
    if (this != &other) {
        close();
        m_socket = other.m_socket;
        m_ssl = other.m_ssl;
        m_context = std::move(other.m_context);
        other.release();
    }
    return *this;
}

void TConnection::release() {
    m_socket = -1;
    m_ssl = nullptr;
    m_context.reset();
}

bool TConnection::idleAndOpen() const {
    if (m_socket == -1) return false;
    // Bytes that OpenSSL has already read off the socket would not show in the poll below.
    if (m_ssl != nullptr && SSL_has_pending(m_ssl) == 1) return false;
    // A zero wait only polls. A close by the peer also makes the socket readable, so only the
    // result 0, nothing to report, counts as open and quiet.
    return platform::waitSocket(m_socket, platform::kReadable, 0) == 0;
}

void TConnection::close() {
    // The shutdown has to come first because close_notify is sent through the socket. SSL_free
    // accepts null, so plain connections need no test there.
    if (m_ssl != nullptr && m_socket != -1) SSL_shutdown(m_ssl);
    if (m_socket != -1) platform::closesocket(m_socket);
    SSL_free(m_ssl);
    release();
}

unsigned epoch() { return processPool().epoch(); }

void giveBack(const std::string &peer, TConnection connection, int keepSeconds, unsigned takenAt) {
    processPool().put(peer, std::move(connection), keepSeconds, takenAt);
}

bool take(const std::string &peer, TConnection &connection) {
    return processPool().take(peer, connection);
}

void closeAll() { processPool().clear(); }

}  // namespace pool
