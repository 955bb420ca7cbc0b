/*
 * Lets a true condition pass silently; a false one ends the process or returns false, as NDEBUG
 * decides.
 */
#include "https/http/ArgCheck.h"

#include <cstdio>
#include <cstdlib>

#include "log/Log.h"

bool argCheck(bool holds, const char *where, const char *condition) {
    if (holds) return true;
#ifndef NDEBUG
    std::fprintf(stderr, "%s,assertion failed: %s\n", where, condition);
    std::abort();
#else
    writeLog(kTagRest, "%s,assertion failed: %s", where, condition);
    return false;
#endif
}
