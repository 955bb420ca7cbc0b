/*
 * Formats local times, reads the wall clock in milliseconds and checks eight-digit dates against
 * the Gregorian calendar.
 */
#include "SimTime.h"

#include <chrono>

#include "TextChecks.h"

namespace quilvo_sim {
namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string dateTimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool isCalendarDate(const std::string &text) {
    if (text.size() != 8 || !allDigits(text)) return false;
    int year = std::stoi(text.substr(0, 4));
    int month = std::stoi(text.substr(4, 2));
    int day = std::stoi(text.substr(6, 2));
    // The month is checked before daysInMonth() uses month - 1 as an array index. 20240229 passes
    // because 2024 is a leap year, 20230229 fails on 29 > 28, and 20241301 fails on the month
    // alone.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

std::int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace quilvo_sim
