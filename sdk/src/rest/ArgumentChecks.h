// The argument checks of step one: each failure logs its ERR_NULL line at
// threshold 1 and leaves the caller's record untouched.
#pragma once

#include <initializer_list>

// An argument by the name the host's documentation gives it.
struct NamedArg {
    const char *name;
    const char *value;
};

// QUILVO_ERR_NULL with the line "<name>, ERR_NULL,<what>".
int missingArgument(const char *name, const char *what);

// The check every operation starts with.
int checkOutData(const char *name, const void *outData);

// Each names the first argument that fails in the thread's error detail.
bool anyNull(std::initializer_list<NamedArg> args);
// Only after anyNull has passed the same arguments.
bool anyEmpty(std::initializer_list<NamedArg> args);
