// Checks on arguments that the library's own callers never get wrong.
#pragma once

// Debug builds stop, naming the failed condition; release builds log it
// (always, whatever the level) and let the caller skip the store.
[[nodiscard]] bool argCheck(bool holds, const char *where, const char *condition);

#define QX_ARG_CHECK(where, condition) argCheck(static_cast<bool>(condition), (where), #condition)
