// The first step of every operation: a missing argument is reported on one
// ERR_NULL line and ends the call before the record is touched.
#pragma once

inline bool isEmptyText(const char *text) { return text[0] == '\0'; }

// Logs "<method>, ERR_NULL,<what>" and returns QUILVO_ERR_NULL.
int reportMissing(const char *method, const char *what);
