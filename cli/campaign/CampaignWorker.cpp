#include "CampaignWorker.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Output.h"
#include "QuilvoRestSDK.h"
#include "batch/BatchSender.h"
#include "batch/RowOutcome.h"

namespace quilvo_cli {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
constexpr auto kTick = std::chrono::milliseconds(20);
constexpr int kGroupPerSender = 4;
constexpr auto kStopPoll = std::chrono::milliseconds(50);
constexpr auto kReconnectPause = std::chrono::milliseconds(500);
constexpr auto kIdlePause = std::chrono::seconds(1);
constexpr auto kFinishingPause = std::chrono::milliseconds(100);  // its own last rows in flight
constexpr auto kMostRenewPeriod = std::chrono::seconds(20);  // "seen in the last minute"

struct QueuedRow {
    ClaimedRow row;
    Clock::time_point sendAt;
};

// A reply that asks to come back (429, 503 with Retry-After) gives the row
// back and holds the campaign's sends back.
constexpr double kComeBackSeconds = 1.0;

struct SendResult {
    RowResult row;
    bool comeBack = false;
};

SendResult resultOf(const ClaimedRow &row) {
    TemplateSMSResult result{};
    const int code = sendTemplate(result, row.to, row.templateId, row.data);
    const CallFacts facts = lastCallFacts(code);
    if (facts.refused && code == QUILVO_ERR_HTTP_REQUEST) {
        return {{row.key, "pending", code, "", ""}, true};
    }
    std::string error;
    if (code != QUILVO_OK) {
        error = fieldText(result.statusMsg);
        const std::string detail = errorDetail();
        if (!detail.empty()) error = error.empty() ? detail : error + " (" + detail + ")";
    }
    return {{row.key, stateName(rowStateOf(facts)), code, fieldText(result.smsMessageSid), error},
            false};
}

Clock::duration secondsOf(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

class Worker {
public:
    Worker(const std::string &conninfo, long long campaign, const WorkerOptions &options,
           StopRequest &stop, WorkerSummary &summary)
        : m_conninfo(conninfo),
          m_options(options),
          m_stop(stop),
          m_summary(summary),
          m_queue(m_db, campaign, summary.worker, options.queue),
          m_renewPeriod(std::min<Clock::duration>(
              secondsOf(options.queue.leaseSeconds / 3.0), kMostRenewPeriod)),
          m_expirePeriod(std::max<Clock::duration>(secondsOf(options.queue.leaseSeconds / 4.0),
                                                   std::chrono::seconds(1))),
          m_group(options.group > 0 ? options.group : kGroupPerSender * options.concurrency) {}

    bool start(std::string &why) {
        if (!m_db.connect(m_conninfo, why)) return false;
        if (m_queue.start()) return true;
        why = "cannot register the worker: " + m_db.error();
        return false;
    }

    void go() {
        const Clock::time_point began = Clock::now();
        std::vector<std::thread> senders;
        for (int i = 0; i < m_options.concurrency; ++i) senders.emplace_back([this] { send(); });
        coordinate();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
        for (std::thread &sender : senders) sender.join();
        if (!m_summary.gaveUp) flush();
        reportUnwritten();
        m_summary.roundTrips = m_db.roundTrips();
        m_summary.seconds = Seconds(Clock::now() - began).count();
    }

private:
    // A sender thread: one row at a time, at its send time, unless the
    // worker is holding (a stop, the database away), when it goes back.
    void send() {
        for (;;) {
            QueuedRow next;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_rows.empty() || m_finished; });
                if (m_rows.empty()) return;
                next = std::move(m_rows.front());
                m_rows.pop_front();
            }
            SendResult sent = waitForSlot(next)
                                  ? resultOf(next.row)
                                  : SendResult{{next.row.key, "pending", 0, "", ""}, false};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_results.push_back(std::move(sent.row));
                m_comeBack = m_comeBack || sent.comeBack;
            }
            m_done.notify_one();
        }
    }

    bool waitForSlot(const QueuedRow &queued) {
        for (;;) {
            if (holding()) return false;
            const Clock::time_point now = Clock::now();
            if (now >= queued.sendAt) return true;
            std::this_thread::sleep_until(std::min(queued.sendAt, now + kStopPoll));
        }
    }

    bool holding() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_holding || m_stop.requested();
    }

    void coordinate() {
        Clock::time_point renewed = Clock::now(), expired = Clock::now(), idleUntil{};
        while (!m_summary.gaveUp) {
            if (!m_up && !reconnect()) continue;
            if (m_stop.requested()) {
                m_summary.stopped = true;
                hold();
                if (!flush()) continue;
                if (inHand() == 0) return;
            } else if (!keepUp(renewed, expired) || !step(idleUntil, expired)) {
                continue;
            } else if (m_drained) {
                return;
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait_for(lock, kTick, [this] { return !m_results.empty(); });
        }
    }

    // The leases of the rows in hand renewed, those of dead workers expired.
    bool keepUp(Clock::time_point &renewed, Clock::time_point &expired) {
        const Clock::time_point now = Clock::now();
        if (now - renewed >= m_renewPeriod) {
            renewed = now;
            if (!m_queue.renew(m_summary.sent())) return failed();
        }
        if (now - expired >= m_expirePeriod) {
            expired = now;
            if (!m_queue.expire()) return failed();
        }
        return true;
    }

    // The outcomes gathered so far and the next claim in one transaction:
    // one commit, so one flush of the database's log, for both.
    bool step(Clock::time_point &idleUntil, Clock::time_point &expired) {
        const Clock::time_point now = Clock::now();
        const bool wantRows = now >= idleUntil && queued() < m_group;
        const std::vector<RowResult> results = gathered();
        if (results.empty() && !wantRows) return true;
        std::vector<std::string> written;
        std::vector<ClaimedRow> rows;
        // A transaction only when there are both: one statement commits alone.
        const bool both = !results.empty() && wantRows;
        const bool done = (!both || m_db.exec("BEGIN").ok()) &&
                          (results.empty() || m_queue.record(results, written)) &&
                          (!wantRows || m_queue.claim(m_group, rows)) &&
                          (!both || m_db.exec("COMMIT").ok());
        if (!done) return rolledBack();
        settle(results, written);
        if (!pauseIfAsked()) return failed();
        if (!wantRows) return true;
        if (!rows.empty()) {
            enqueue(rows);
            return true;
        }
        if (inHand() > 0) {
            idleUntil = now + kFinishingPause;
            return true;
        }
        idleUntil = now + kIdlePause;
        Remaining left;
        if (!m_queue.remaining(left)) return failed();
        // Another worker's rows in flight: watch their lease run out.
        if (left.sending > 0) expired = Clock::time_point{};
        m_drained = left.claimable == 0 && left.sending == 0;
        return true;
    }

    // After a failed statement in a transaction; the failure is the
    // statement's, not the rollback's.
    bool rolledBack() {
        const bool lost = m_db.lost();
        const std::string error = m_db.error();
        if (!lost) m_db.exec("ROLLBACK");
        return failed(lost, error);
    }

    std::vector<RowResult> gathered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }

    // A statement failed: the database went away, or refused it for good.
    bool failed() { return failed(m_db.lost(), m_db.error()); }
    bool failed(bool lost, const std::string &error) {
        if (lost) {
            lose(error);
        } else {
            std::cerr << "quilvo: the database refused the worker's statement: " << error
                      << std::endl;
            m_summary.gaveUp = true;
            hold();
        }
        return false;
    }

    void enqueue(const std::vector<ClaimedRow> &rows) {
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const ClaimedRow &row : rows) {
                m_inHand.insert(row.key);
                m_rows.push_back({row, now + secondsOf(row.delay)});
            }
        }
        m_wake.notify_all();
    }

    // Writes the outcomes gathered so far; false when the database went.
    bool flush() {
        const std::vector<RowResult> results = gathered();
        if (results.empty()) return true;
        std::vector<std::string> written;
        if (!m_queue.record(results, written) || !pauseIfAsked()) return failed();
        settle(results, written);
        return true;
    }

    bool pauseIfAsked() {
        bool asked = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::swap(asked, m_comeBack);
        }
        return !asked || m_queue.pause(kComeBackSeconds);
    }

    // Forgets the outcomes the database took; one it could not take is a
    // row another worker holds now, which is said.
    void settle(const std::vector<RowResult> &results, const std::vector<std::string> &written) {
        std::set<std::string> taken(written.begin(), written.end());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.erase(m_results.begin(), m_results.begin() + static_cast<long>(results.size()));
        for (const RowResult &result : results) {
            m_inHand.erase(result.key);
            count(result);
            if (taken.count(result.key) == 0 && result.state != "pending") {
                std::cerr << "quilvo: row " << result.key << " ended " << result.state
                          << " after its lease ran out and another worker took it\n";
            }
        }
    }

    void count(const RowResult &result) {
        long long &counter = result.state == "accepted" ? m_summary.accepted
                             : result.state == "failed" ? m_summary.failed
                             : result.state == "unknown" ? m_summary.unknown
                                                         : m_summary.returned;
        ++counter;
    }

    // No new send starts; the rows claimed and not started go back.
    void hold() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = true;
        for (const QueuedRow &queued : m_rows) {
            m_results.push_back({queued.row.key, "pending", 0, "", ""});
        }
        m_rows.clear();
    }

    void lose(const std::string &error) {
        m_up = false;
        m_lostAt = Clock::now();
        hold();
        std::cerr << "quilvo: the database went away (" << error
                  << "); no rows are claimed or sent until it is back, the outcomes of the calls "
                     "made are kept in memory and written then; giving up after "
                  << m_options.databaseWaitSeconds << " s" << std::endl;
    }

    bool reconnect() {
        std::string why;
        if (m_db.connect(m_conninfo, why) && m_queue.releaseUnsent(keysInHand())) {
            m_up = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_holding = false;
            }
            std::cerr << "quilvo: the database is back after "
                      << static_cast<int>(Seconds(Clock::now() - m_lostAt).count())
                      << " s; writing the outcomes kept in memory" << std::endl;
            return true;
        }
        if (Clock::now() - m_lostAt > std::chrono::seconds(m_options.databaseWaitSeconds)) {
            std::cerr << "quilvo: the database stayed away for more than "
                      << m_options.databaseWaitSeconds << " s (" << why << "); giving up"
                      << std::endl;
            m_summary.gaveUp = true;
            return false;
        }
        std::this_thread::sleep_for(kReconnectPause);
        return false;
    }

    // A call made is never forgotten: what the database never took is printed.
    void reportUnwritten() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const RowResult &result : m_results) {
            if (result.state == "pending") continue;
            ++m_summary.unwritten;
            std::cerr << "quilvo: not recorded in the database: row " << result.key << " "
                      << result.state << ", code " << result.code
                      << (result.messageId.empty() ? "" : ", message id " + result.messageId)
                      << (result.error.empty() ? "" : ": " + result.error) << "\n";
        }
    }

    std::vector<std::string> keysInHand() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_inHand.begin(), m_inHand.end()};
    }
    size_t inHand() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inHand.size();
    }
    int queued() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_rows.size());
    }

    const std::string m_conninfo;
    const WorkerOptions m_options;
    StopRequest &m_stop;
    WorkerSummary &m_summary;
    PgConnection m_db;
    CampaignQueue m_queue;
    const Clock::duration m_renewPeriod, m_expirePeriod;
    const int m_group;
    bool m_up = true;
    bool m_drained = false;  // nothing left to claim, nothing in anyone's hands
    Clock::time_point m_lostAt{};

    std::mutex m_mutex;
    std::condition_variable m_wake;  // rows to send, or the end
    std::condition_variable m_done;  // an outcome to write
    std::deque<QueuedRow> m_rows;
    std::vector<RowResult> m_results;
    std::set<std::string> m_inHand;  // claimed, outcome not yet in the database
    bool m_holding = false;
    bool m_finished = false;
    bool m_comeBack = false;  // a reply asked to come back later
};

}  // namespace

std::string workerId() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(start);
}

bool runWorker(const std::string &conninfo, long long campaign, const WorkerOptions &options,
               StopRequest &stop, WorkerSummary &summary, std::string &why) {
    summary.worker = workerId();
    Worker worker(conninfo, campaign, options, stop, summary);
    if (!worker.start(why)) return false;
    worker.go();
    return true;
}

}  // namespace quilvo_cli
