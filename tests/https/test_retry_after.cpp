// Retry-After: delta-seconds and the three forms of an HTTP date.
#include <gtest/gtest.h>

#include "https/http/RetryAfter.h"

namespace {

using http_text::retryAfterMs;

// 1994-11-06 08:49:37 UTC, the date of the examples in the HTTP standard.
constexpr long long kExampleDate = 784111777;

TEST(RetryAfter, SecondsAndDatesGiveTheWait) {
    struct Case {
        const char *value;
        long long now;
        long long wantMs;
    } cases[] = {
        {"120", 0, 120000},
        {"0", 0, 0},
        {"99999999999999999999", 0, (1LL << 31) * 1000},
        {"Sun, 06 Nov 1994 08:49:37 GMT", kExampleDate - 30, 30000},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kExampleDate - 30, 30000},
        {"Sun Nov  6 08:49:37 1994", kExampleDate - 30, 30000},
        {"Sun, 06 Nov 1994 08:49:37 GMT", kExampleDate + 3600, 0},
        {"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800 - 1, 1000},  // a leap day
        {"Fri, 31 Dec 2049 23:59:59 GMT", 2524607999 - 2, 2000},
    };
    for (const Case &c : cases) EXPECT_EQ(c.wantMs, retryAfterMs(c.value, c.now)) << c.value;
}

TEST(RetryAfter, AnythingElseIsUnreadable) {
    for (const char *value : {"", "-5", "1.5", "soon", "Sun, 06 Nov 1994 08:49:37 UTC",
                              "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
                              "Sun, 06 Nov 1994 08:49:37 GMT trailing"}) {
        EXPECT_EQ(-1, retryAfterMs(value, kExampleDate)) << value;
    }
}

}  // namespace
