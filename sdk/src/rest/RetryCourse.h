// When an operation is tried again: only after a try that cannot have acted
// (nothing of the request left, HTTP 429, or 503 with Retry-After), after a
// wait of full jitter or what Retry-After asks, and only while another try
// still fits in the operation's time.
#pragma once

#include <string>

#include "https/THttpClient.h"
#include "https/TransportSettings.h"

class THttpResponse;

namespace retry {

// What a finished try shows about whether it may be made again.
struct TTryOutcome {
    THttpClient::Reach reach = THttpClient::Reach::NotSent;
    int statusLineCode = 0;  // of a complete reply, outside the reply table too
    bool hasRetryAfter = false;
    long long askedWaitMs = -1;  // what Retry-After asks; -1: nothing readable
};

// The outcome of a try whose exchange ended as client and response say.
TTryOutcome outcomeOf(const THttpClient &client, const THttpResponse &response);

// Why the try cannot have acted ("HTTP status 429", "not sent: ..."), or an
// empty text when it may have acted.
std::string notActedReason(const TTryOutcome &outcome, const std::string &transportReason);

// A random wait in [0, min(maxDelayMs, firstDelayMs * 2^(triesDone - 1))].
int jitteredDelayMs(const transport::RetryPolicy &policy, int triesDone, unsigned random);

class TRetryCourse {
public:
    // timeoutMs bounds the whole operation, every try and wait; 0: no bound.
    TRetryCourse(const transport::RetryPolicy &policy, int timeoutMs);

    // Counts a try that is about to start; its exchange gets timeLeftMs().
    void startTry() { ++m_tries; }
    int tries() const { return m_tries; }
    bool retries() const { return m_policy.attempts > 1; }
    // The time the next exchange may take; 0 for no bound.
    int timeLeftMs() const;

    // After a try that cannot have acted: true, with the wait, when another
    // try is allowed and its wait ends within the operation's time.
    bool another(const TTryOutcome &outcome, int &waitMs);

    // Appended to the error detail of a final failure: how many tries were
    // made and, when more were allowed, why no other was.
    std::string triesText(const TTryOutcome &last) const;

private:
    transport::RetryPolicy m_policy;
    long long m_endMs = 0;  // steady clock; 0: no bound
    int m_tries = 0;
    bool m_outOfTime = false;
};

}  // namespace retry
