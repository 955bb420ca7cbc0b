/*
 * Turns a Retry-After value into a wait in milliseconds. A value of digits alone is taken as
 * seconds; anything else must parse as one of three date forms, which becomes seconds since 1970
 * and is measured against the caller's clock. Both paths clamp to the same longest wait, and -1
 * marks a value that can't be read.
 */
#include "https/http/RetryAfter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace http_text {
namespace {

// A wait beyond any setting's cap: larger values are clamped here.
constexpr long long kLongestSeconds = 1LL << 31;

struct CivilTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(int year, int month, int day) {
    // Years are counted from March, so a leap day falls at the end of its year. For 1970-01-01, y
    // is 1969, era 4, yearOfEra 369 and dayOfYear 306; dayOfEra is 135080, and 4 * 146097 + 135080
    // - 719468 gives 0.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<long long>(era) * 146097 + dayOfEra - 719468;
}

int monthNumber(const char *name) {
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(name, kMonths[i]) == 0) return i + 1;
    }
    // No month has number 0, so valid() turns an unknown name away.
    return 0;
}

bool valid(const CivilTime &t) {
    return t.month >= 1 && t.day >= 1 && t.day <= 31 && t.hour <= 23 && t.minute <= 59 &&
           t.second <= 60 && t.year >= 1970;
}

// The three date forms; the weekday is read and not checked.
bool readDate(const std::string &text, CivilTime &t) {
    char weekday[16] = {};
    char month[4] = {};
    char zone[4] = {};
    char tail = 0;
    // Eight conversions mean that all but tail were read; a ninth means text follows the zone, and
    // the form is refused. The last form has no zone, so it needs seven.
    if (std::sscanf(text.c_str(), "%15[A-Za-z], %2d %3s %4d %2d:%2d:%2d %3s%c", weekday, &t.day,
                    month, &t.year, &t.hour, &t.minute, &t.second, zone, &tail) == 8 ||
        std::sscanf(text.c_str(), "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d %3s%c", weekday, &t.day,
                    month, &t.year, &t.hour, &t.minute, &t.second, zone, &tail) == 8) {
        if (std::strcmp(zone, "GMT") != 0) return false;
        // Two-digit years of the old form: 70 to 99 are 19xx, the rest 20xx.
        if (t.year < 100) t.year += t.year >= 70 ? 1900 : 2000;
    } else if (std::sscanf(text.c_str(), "%15[A-Za-z] %3s %2d %2d:%2d:%2d %4d%c", weekday, month,
                           &t.day, &t.hour, &t.minute, &t.second, &t.year, &tail) != 7) {
        return false;
    }
    t.month = monthNumber(month);
    return valid(t);
}

long long secondsSince1970(const CivilTime &t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

}  // namespace

long long retryAfterMs(std::string_view value, long long nowSeconds) {
    // Without this an empty value would pass the digit test below and give a wait of 0.
    if (value.empty()) return -1;
    if (value.find_first_not_of("0123456789") == std::string_view::npos) {
        long long seconds = 0;
        for (const char c : value) {
            seconds = seconds * 10 + (c - '0');
            // Checked after each digit, so seconds is at most 2^31 before the next multiplication
            // and can't overflow however long the value is.
            if (seconds > kLongestSeconds) return kLongestSeconds * 1000;
        }
        return seconds * 1000;
    }
    CivilTime date;
    if (value.size() > 64 || !readDate(std::string(value), date)) return -1;
    const long long seconds = secondsSince1970(date) - nowSeconds;
    // A date already reached means no wait, which is distinct from the -1 of an unreadable value.
    if (seconds <= 0) return 0;
    return (seconds > kLongestSeconds ? kLongestSeconds : seconds) * 1000;
}

}  // namespace http_text
