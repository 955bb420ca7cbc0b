// How results leave the tool: a block of text for people or one JSON object
// for scripts on stdout, and every failure on stderr with its code, what the
// code means and where the library's log is.
#pragma once

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "LibrarySetup.h"

namespace quilvo_cli {

// A result as both outputs print it: "code", "message", then the record's
// own fields in the record's order; lists as arrays of such objects.
using Record = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the library or the platform said no
constexpr int kExitUsage = 2;   // the tool could not even start the call

// A record's fixed-width text, up to its zero byte or its width.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// True when the record of call reports success (its "code" is 0); otherwise
// the failure goes to stderr with detail, errorDetail() right after the call.
bool checkResult(const std::string &call, const Record &record, const std::string &detail);
// checkResult, then the record on stdout; returns the exit status.
int reportResult(const std::string &call, const Record &record, const std::string &detail,
                 bool json);
// A configuration export that failed.
int reportCallFailure(const Call &call, bool json);
int reportUsageError(const std::string &why);
// Input that was given but cannot be used: exit status 1.
int reportInputError(const std::string &why);
// The lines of a usage error, as every one is shown.
std::string usageText(const std::string &why);

void printJson(const Record &object);
// "name: value" lines with the names aligned, each after indent; an array of
// objects follows as one indented block per entry.
void printBlock(const Record &record, const std::string &indent);

// Where the library's log goes for this run; empty: no log file.
void useLogFolder(const std::string &folder);
// The newest log file there, empty when there is none.
std::string logFilePath();

}  // namespace quilvo_cli
