/*
 * Runs one worker thread over an unsorted list of jobs, each with its due time. schedule() checks
 * the URL and adds a job; the worker takes the earliest due one, posts it without holding the
 * lock, and puts it back with a later due time if it failed and attempts remain. m_mutex guards
 * the jobs and the stop flag, and m_changed wakes the worker when either changes from outside.
 */
#include "CallbackSender.h"

#include <httplib.h>

#include <algorithm>

#include "SimTime.h"

namespace quilvo_sim {
namespace {

constexpr int kMsPerSecond = 1000;

void setTimeouts(httplib::Client &client, int ms) {
    // The second argument is in microseconds: 1500 ms becomes 1 s and 500000 us.
    client.set_connection_timeout(ms / kMsPerSecond, (ms % kMsPerSecond) * kMsPerSecond);
    client.set_read_timeout(ms / kMsPerSecond, (ms % kMsPerSecond) * kMsPerSecond);
    client.set_write_timeout(ms / kMsPerSecond, (ms % kMsPerSecond) * kMsPerSecond);
}

}  // namespace

// The thread starts running inside this list, so m_thread has to stay the last member declared:
// run() uses the others at once.
CallbackSender::CallbackSender(CallbackSettings settings, Observer observer)
    : m_settings(settings),
      m_observer(std::move(observer)),
      m_attempts(settings.keep),
      m_thread([this] { run(); }) {}

CallbackSender::~CallbackSender() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so the worker cannot miss the wake-up between testing the flag and
        // starting to wait.
        m_stopping = true;
    }
    m_changed.notify_all();
    // Waits for an attempt in progress to finish, which can take as long as its timeouts allow.
    m_thread.join();
}

void CallbackSender::schedule(const CallOutcome &outcome) {
    std::string why;
    std::optional<CallbackUrl> url = parseCallbackUrl(outcome.respUrl, m_settings.anyHost, why);
    if (!url) {
        // Noted on the calling thread, whereas attempts are noted on the worker, so the observer
        // can be called from either.
        note({wallClockMs(), outcome.respUrl, outcome.callSid, 0, 0, "not sent: " + why});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(
            {Clock::now() + std::chrono::milliseconds(m_settings.delayMs), outcome, *url, 1});
    }
    // The new job may be due before the one the worker is sleeping towards.
    m_changed.notify_all();
}

void CallbackSender::note(CallbackAttempt entry) {
    CallbackAttempt kept = m_attempts.add(std::move(entry));
    if (m_observer) m_observer(kept);
}

bool CallbackSender::nextDueJob(Job &job) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto earliest = [this] {
        return std::min_element(m_jobs.begin(), m_jobs.end(),
                                [](const Job &a, const Job &b) { return a.due < b.due; });
    };
    while (!m_stopping) {
        if (m_jobs.empty()) {
            m_changed.wait(lock);
            continue;
        }
        auto next = earliest();
        if (next->due <= Clock::now()) {
            job = std::move(*next);
            m_jobs.erase(next);
            return true;
        }
        // Waiting releases the lock, so the list may have changed by the time it returns. The loop
        // therefore searches again instead of reusing next.
        m_changed.wait_until(lock, next->due);
    }
    return false;
}

void CallbackSender::run() {
    Job job;
    while (nextDueJob(job)) attempt(std::move(job));
}

void CallbackSender::attempt(Job job) {
    httplib::Client client(job.url.host, job.url.port);
    setTimeouts(client, m_settings.timeoutMs);
    auto result = client.Post(job.url.path, callReportXml(job.outcome), "application/xml");
    CallbackAttempt entry{wallClockMs(), job.outcome.respUrl,         job.outcome.callSid,
                          job.attempt,   result ? result->status : 0, ""};
    if (result && result->status >= 200 && result->status < 300) {
        entry.outcome = "delivered";
        return note(entry);
    }
    std::string why = result ? "HTTP " + std::to_string(result->status)
                             : "no answer (" + httplib::to_string(result.error()) + ")";
    if (job.attempt >= m_settings.attempts) {
        entry.outcome = "gave up: " + why;
        return note(entry);
    }
    entry.outcome = "retrying: " + why;
    note(entry);
    // With 500 ms first, the waits are 500, 1000 and 2000 ms. The cap bounds the shift count when
    // many attempts are configured.
    int wait = m_settings.firstRetryMs << std::min(job.attempt - 1, 16);
    job.due = Clock::now() + std::chrono::milliseconds(wait);
    ++job.attempt;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No notify is needed: this is the worker itself, which searches the list again next.
        m_jobs.push_back(std::move(job));
    }
}

}  // namespace quilvo_sim
