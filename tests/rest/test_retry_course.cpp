// The backoff's ceiling doubles from the first delay to the longest, and a
// try is made again only after an outcome that cannot have acted.
#include <gtest/gtest.h>

#include <climits>

#include "rest/RetryCourse.h"

namespace {

using retry::TTryOutcome;
using Reach = THttpClient::Reach;

TEST(RetryCourse, FullJitterStaysUnderADoublingCeiling) {
    // A policy here reads as most tries, first delay, longest delay. From 100 the ceiling doubles
    // to 200, 400 and 800; the next doubling, 1600, is cut to 1000 and stays there.
    const transport::RetryPolicy policy{10, 100, 1000};
    // The largest random value reaches the ceiling, 0 the floor.
    const int ceilings[] = {100, 200, 400, 800, 1000, 1000, 1000, 1000, 1000};
    for (int tries = 1; tries <= 9; ++tries) {
        EXPECT_EQ(ceilings[tries - 1], retry::jitteredDelayMs(policy, tries, ceilings[tries - 1]))
            << tries;
        // One past the ceiling wraps round to 0, as the remainder by ceiling + 1 does. For try 3
        // the ceiling is 400: a random 400 stays 400 and 401 becomes 0.
        EXPECT_EQ(0, retry::jitteredDelayMs(policy, tries, ceilings[tries - 1] + 1)) << tries;
    }
    // Doubling INT_MAX / 2 more than once no longer fits an int, so the ceiling has to stop at the
    // longest delay.
    const transport::RetryPolicy widest{10, INT_MAX / 2, INT_MAX};
    EXPECT_LE(retry::jitteredDelayMs(widest, 9, UINT_MAX), INT_MAX);
    EXPECT_EQ(0, retry::jitteredDelayMs({3, 0, 0}, 2, 12345));
}

TEST(RetryCourse, OnlyWhatCannotHaveActedHasAReason) {
    // An outcome holds how far the request got, the status code, whether a Retry-After came, and
    // its wait in milliseconds, -1 when there is none to use.
    struct Case {
        TTryOutcome outcome;
        bool retried;
    } cases[] = {
        {{Reach::NotSent, 0, false, -1}, true},
        {{Reach::Answered, 429, false, -1}, true},
        {{Reach::Answered, 503, true, 1000}, true},
        {{Reach::Answered, 503, true, -1}, true},  // an unreadable value still asks to come back
        {{Reach::Answered, 503, false, -1}, false},
        {{Reach::Answered, 502, true, 1000}, false},
        {{Reach::Answered, 504, false, -1}, false},
        {{Reach::Answered, 200, false, -1}, false},
        {{Reach::MaybeSent, 0, false, -1}, false},
        {{Reach::MaybeSent, 429, true, 0}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.retried, !retry::notActedReason(c.outcome, "why").empty())
            << static_cast<int>(c.outcome.reach) << " " << c.outcome.statusLineCode;
    }
}

TEST(RetryCourse, AttemptsAndTheAskedWaitAreBounded) {
    retry::TRetryCourse course({3, 0, 50}, 0);
    int waitMs = -1;
    course.startTry();
    EXPECT_TRUE(course.another({Reach::Answered, 429, true, 60000}, waitMs));
    EXPECT_EQ(50, waitMs) << "Retry-After is capped at the longest delay";
    course.startTry();
    EXPECT_TRUE(course.another({Reach::NotSent, 0, false, -1}, waitMs));
    EXPECT_EQ(0, waitMs);
    // The count goes up in startTry(), so the third start uses up the policy's 3 tries, and even a
    // request that was never sent gets no other.
    course.startTry();
    EXPECT_FALSE(course.another({Reach::NotSent, 0, false, -1}, waitMs)) << "3 tries made";
    EXPECT_EQ(" (3 attempts)", course.triesText({Reach::NotSent, 0, false, -1}));
}

}  // namespace
