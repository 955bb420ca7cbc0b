// The platform's date forms.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace quilvo_sim {

// "yyyy-MM-dd HH:mm:ss" in local time, the form of every dateCreated.
std::string dateTimeText(std::time_t when);

// The wall clock in ms since the epoch, as the console's records carry it.
std::int64_t wallClockMs();

// True for eight digits yyyyMMdd naming a day of the Gregorian calendar.
bool isCalendarDate(const std::string &text);

}  // namespace quilvo_sim
