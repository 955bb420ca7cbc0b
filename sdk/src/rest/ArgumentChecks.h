// The argument checks of step one: each failure logs its ERR_NULL line at
// threshold 1 and leaves the caller's record untouched.
#pragma once

#include <initializer_list>

// QUILVO_ERR_NULL with the line "<name>, ERR_NULL,<what>".
int missingArgument(const char *name, const char *what);

// The check every operation starts with.
int checkOutData(const char *name, const void *outData);

bool anyNull(std::initializer_list<const char *> texts);
// Only after anyNull has passed the same texts.
bool anyEmpty(std::initializer_list<const char *> texts);
