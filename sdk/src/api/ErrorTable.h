// Every code the library returns, with the one text errorText() gives for it
// and what a caller can do. docs/errors.md is printed from this table.
#pragma once

#include <cstddef>

struct ErrorEntry {
    int code;
    const char *macro;     // its name in QuilvoRestSDK.h
    const char *raisedBy;  // the functions that return it
    const char *text;      // errorText(code)
    const char *remedy;
};

struct ErrorTable {
    const ErrorEntry *entries;
    std::size_t count;
};

ErrorTable libraryErrors();
// The entry of code, or nullptr for a code the library does not define.
const ErrorEntry *findLibraryError(int code);

// HTTP statuses from 100 to 599 come with per-status texts; these are the
// remaining categories.
inline constexpr int kFirstHttpStatus = 100;
inline constexpr int kLastHttpStatus = 599;
extern const char kOtherHttpStatusText[];
extern const char kPlatformCodeText[];
extern const char kUnknownCodeText[];
