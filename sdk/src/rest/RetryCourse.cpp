#include "rest/RetryCourse.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <random>
#include <thread>

#include "https/http/RetryAfter.h"
#include "https/http/THttpResponse.h"

namespace retry {
namespace {

long long steadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One generator per thread, seeded apart, so threads retrying together do
// not wait in step. Trivially destructible: nothing to clean at thread end.
unsigned nextRandom() {
    thread_local std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        steadyNowMs() ^ static_cast<long long>(
                            std::hash<std::thread::id>()(std::this_thread::get_id()))));
    return static_cast<unsigned>(generator());
}

bool isRetryStatus(const TTryOutcome &outcome) {
    return outcome.statusLineCode == 429 || (outcome.statusLineCode == 503 && outcome.hasRetryAfter);
}

}  // namespace

TTryOutcome outcomeOf(const THttpClient &client, const THttpResponse &response) {
    TTryOutcome outcome;
    outcome.reach = client.reach();
    if (outcome.reach != THttpClient::Reach::Answered) return outcome;
    outcome.statusLineCode = response.statusLineCode();
    outcome.hasRetryAfter = !response.retryAfter().empty();
    if (outcome.hasRetryAfter) {
        outcome.askedWaitMs =
            http_text::retryAfterMs(response.retryAfter(), static_cast<long long>(std::time(nullptr)));
    }
    return outcome;
}

std::string notActedReason(const TTryOutcome &outcome, const std::string &transportReason) {
    if (outcome.reach == THttpClient::Reach::NotSent) return "not sent: " + transportReason;
    if (outcome.reach != THttpClient::Reach::Answered || !isRetryStatus(outcome)) return "";
    std::string reason = "HTTP status " + std::to_string(outcome.statusLineCode);
    if (outcome.askedWaitMs >= 0) {
        reason += ", Retry-After " + std::to_string(outcome.askedWaitMs) + " ms";
    }
    return reason;
}

int jitteredDelayMs(const transport::RetryPolicy &policy, int triesDone, unsigned random) {
    long long ceiling = policy.firstDelayMs;
    for (int i = 1; i < triesDone && ceiling < policy.maxDelayMs; ++i) ceiling *= 2;
    if (ceiling > policy.maxDelayMs) ceiling = policy.maxDelayMs;
    return static_cast<int>(random % static_cast<unsigned long long>(ceiling + 1));
}

TRetryCourse::TRetryCourse(const transport::RetryPolicy &policy, int timeoutMs)
    : m_policy(policy), m_endMs(timeoutMs > 0 ? steadyNowMs() + timeoutMs : 0) {}

int TRetryCourse::timeLeftMs() const {
    if (m_endMs == 0) return 0;
    const long long left = m_endMs - steadyNowMs();
    return left < 1 ? 1 : static_cast<int>(left);
}

bool TRetryCourse::another(const TTryOutcome &outcome, int &waitMs) {
    if (m_tries >= m_policy.attempts) return false;
    long long wait = outcome.askedWaitMs >= 0 ? outcome.askedWaitMs
                                              : jitteredDelayMs(m_policy, m_tries, nextRandom());
    if (wait > m_policy.maxDelayMs) wait = m_policy.maxDelayMs;
    if (m_endMs != 0 && steadyNowMs() + wait >= m_endMs) {
        m_outOfTime = true;
        return false;
    }
    waitMs = static_cast<int>(wait);
    return true;
}

std::string TRetryCourse::triesText(const TTryOutcome &last) const {
    std::string text = " (" + std::to_string(m_tries) + (m_tries == 1 ? " attempt" : " attempts");
    if (m_tries < m_policy.attempts) {
        if (last.reach == THttpClient::Reach::MaybeSent) {
            text += "; not retried: the request may have reached the platform";
        } else if (m_outOfTime) {
            text += "; no time left for another";
        }
    }
    return text + ")";
}

}  // namespace retry
