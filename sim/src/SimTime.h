// The platform's date forms.
#pragma once

#include <ctime>
#include <string>

namespace quilvo_sim {

// "yyyy-MM-dd HH:mm:ss" in local time, the form of every dateCreated.
std::string dateTimeText(std::time_t when);

// True for eight digits yyyyMMdd naming a day of the Gregorian calendar.
bool isCalendarDate(const std::string &text);

}  // namespace quilvo_sim
