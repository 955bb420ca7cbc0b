#include "BatchSender.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Output.h"
#include "QuilvoRestSDK.h"
#include "RowOutcome.h"

namespace quilvo_cli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStopPoll = std::chrono::milliseconds(50);

// Hands out send times `1/rate` apart; a caller waits for its own.
class RateGate {
public:
    explicit RateGate(double rate)
        : m_step(rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(1.0 / rate))
                          : Clock::duration::zero()) {}

    // No slot starts sooner than ms from now: the server asked everyone to slow down.
    void holdOff(int ms) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_next = std::max(m_next, Clock::now() + std::chrono::milliseconds(ms));
    }

    // False when a stop was requested while waiting.
    bool wait(const StopRequest &stop) {
        if (m_step == Clock::duration::zero()) return holdOffWait(stop);
        Clock::time_point slot;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            slot = std::max(Clock::now(), m_next);
            m_next = slot + m_step;
        }
        return sleepUntil(slot, stop);
    }

private:
    // Without a rate, only a hold-off makes a caller wait.
    bool holdOffWait(const StopRequest &stop) {
        Clock::time_point until;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            until = m_next;
        }
        return sleepUntil(until, stop);
    }

    static bool sleepUntil(Clock::time_point slot, const StopRequest &stop) {
        while (Clock::now() < slot) {
            if (stop.requested()) return false;
            std::this_thread::sleep_until(std::min(slot, Clock::now() + kStopPoll));
        }
        return !stop.requested();
    }

    const Clock::duration m_step;
    std::mutex m_mutex;
    Clock::time_point m_next{};
};

// How often one row is sent again in a run after refusals that ask to come back.
constexpr int kMostComebacks = 60;
constexpr int kFirstHoldOffMs = 100;
constexpr int kLongestHoldOffMs = 2000;

struct Outcome {
    RowState state;
    int code;
    std::string message, detail, sid;
    bool comeBack;
};

Outcome send(const BatchRow &row) {
    TemplateSMSResult result{};
    int code = sendTemplate(result, row.to, row.templateId, row.data);
    std::string detail = code == QUILVO_OK ? "" : errorDetail();
    const CallFacts facts = lastCallFacts(code);
    return {rowStateOf(facts), code, fieldText(result.statusMsg), detail,
            fieldText(result.smsMessageSid), asksToComeBack(facts)};
}

std::string failureLine(const BatchRow &row, const Outcome &outcome) {
    std::string line =
        "quilvo: line " + std::to_string(row.line) + " (" + row.to +
        "): " + (outcome.state == RowState::kUnknown ? "unknown, maybe accepted" : "failed") +
        ", code " + std::to_string(outcome.code);
    if (!outcome.message.empty()) line += ": " + outcome.message;
    line += outcome.detail.empty() ? "" : " (" + outcome.detail + ")";
    return line;
}

class Run {
public:
    // m_progress takes its size from m_todo, not from the moved-from parameter; this relies on
    // m_todo being declared before it.
    Run(std::vector<const BatchRow *> todo, Journal *journal, const BatchOptions &options,
        StopRequest &stop, BatchSummary &summary)
        : m_todo(std::move(todo)),
          m_journal(journal),
          m_gate(options.rate),
          m_stop(stop),
          m_summary(summary),
          m_progress(static_cast<int>(m_todo.size()), isatty(STDERR_FILENO) == 1) {}

    void go(int concurrency) {
        std::vector<std::thread> workers;
        // Clamped to the number of rows but at least 1; with no rows that one worker ends at once.
        int count = std::max(1, std::min<int>(concurrency, static_cast<int>(m_todo.size())));
        for (int i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
        for (std::thread &worker : workers) worker.join();
        m_progress.finish();
    }

    BatchProgress &progress() { return m_progress; }

private:
    void work() {
        // The atomic counter gives an index to one worker only. After a stop the loop still runs
        // through the remaining rows, since they have to be counted in notSent.
        for (size_t i = m_next++; i < m_todo.size(); i = m_next++) {
            if (!m_gate.wait(m_stop) || !sendRow(*m_todo[i])) {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_summary.notSent;
            }
        }
    }

    // False when the row was not sent: the journal refused its first entry.
    bool sendRow(const BatchRow &row) {
        if (!journal({row.key, row.line, RowState::kSending, 0, "", "", ""})) return false;
        Outcome outcome = send(row);
        // A refusal to come back later cannot have acted: the row goes again,
        // and every worker slows down.
        int holdOffMs = kFirstHoldOffMs;
        for (int round = 0; outcome.comeBack && round < kMostComebacks; ++round) {
            m_gate.holdOff(holdOffMs);
            holdOffMs = std::min(holdOffMs * 2, kLongestHoldOffMs);
            if (!m_gate.wait(m_stop)) break;
            outcome = send(row);
        }
        journal({row.key, row.line, outcome.state, outcome.code, outcome.message, outcome.detail,
                 outcome.sid});
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            int &counter = outcome.state == RowState::kAccepted  ? m_summary.accepted
                           : outcome.state == RowState::kUnknown ? m_summary.unknown
                                                                 : m_summary.failed;
            ++counter;
        }
        if (outcome.state != RowState::kAccepted) m_progress.note(failureLine(row, outcome));
        m_progress.count(outcome.state);
        return true;
    }

    // A journal that cannot be written stops the batch: a row sent without
    // its entry could be sent twice.
    bool journal(const JournalEntry &entry) {
        std::string why;
        if (m_journal == nullptr || m_journal->write(entry, why)) return true;
        // Skipped once a stop is requested, so that workers failing later do not repeat the
        // message.
        if (!m_stop.requested()) m_progress.note("quilvo: " + why + "; stopping");
        m_stop.request();
        return false;
    }

    const std::vector<const BatchRow *> m_todo;
    Journal *m_journal;
    RateGate m_gate;
    StopRequest &m_stop;
    BatchSummary &m_summary;
    BatchProgress m_progress;
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
};

// The state an earlier run left a row in; one it never sent counts as
// failed: it is to be sent.
RowState earlierState(const Journal *journal, const std::string &key) {
    if (journal == nullptr) return RowState::kFailed;
    auto it = journal->earlier().find(key);
    return it == journal->earlier().end() ? RowState::kFailed : it->second;
}

}  // namespace

int sendTemplate(TemplateSMSResult &result, const std::string &to, const std::string &templateId,
                 const std::vector<std::string> &data) {
    // These pointers borrow from data, which stays alive for the call.
    std::vector<const char *> texts;
    for (const std::string &text : data) texts.push_back(text.c_str());
    return sendTemplateSMS(&result, to.c_str(), templateId.c_str(),
                           texts.empty() ? nullptr : texts.data(), static_cast<int>(texts.size()));
}

BatchSummary sendBatch(const BatchFile &file, Journal *journal, const BatchOptions &options,
                       StopRequest &stop) {
    BatchSummary summary;
    summary.rows = static_cast<int>(file.rows.size());
    summary.malformed = static_cast<int>(file.malformed.size());
    std::vector<std::string> notes;
    for (const MalformedRow &bad : file.malformed) {
        notes.push_back("quilvo: line " + std::to_string(bad.line) + " skipped: " + bad.why);
    }
    std::vector<const BatchRow *> todo;
    for (const BatchRow &row : file.rows) {
        RowState state = earlierState(journal, row.key);
        bool inFlight = state == RowState::kSending || state == RowState::kUnknown;
        if (state == RowState::kAccepted) {
            ++summary.alreadyAccepted;
        } else if (inFlight && !options.resendUnknown) {
            ++summary.heldUnknown;
            notes.push_back("quilvo: line " + std::to_string(row.line) + " (" + row.to +
                            "): unknown in the journal (maybe accepted); not sent again without "
                            "--resend-unknown");
        } else {
            todo.push_back(&row);
        }
    }
    Clock::time_point start = Clock::now();
    Run run(std::move(todo), journal, options, stop, summary);
    for (const std::string &note : notes) run.progress().note(note);
    run.go(options.concurrency);
    summary.stopped = stop.requested();
    summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return summary;
}

}  // namespace quilvo_cli
