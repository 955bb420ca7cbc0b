// Caller texts placed into a request URI.
#pragma once

#include <string>

// text as one path segment: every byte but the unreserved letters, digits,
// "-", ".", "_" and "~" becomes "%" and two upper-case hex digits, so the
// text can add no path step, query, fragment or line of its own.
std::string percentEncodeSegment(const char *text);
