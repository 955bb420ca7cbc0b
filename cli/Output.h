// How results leave the tool: text for people or one JSON object for
// scripts on stdout, and every failure as a line on stderr with its code.
#pragma once

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "LibrarySetup.h"

namespace quilvo_cli {

using Record = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the library or the platform said no
constexpr int kExitUsage = 2;   // the tool could not even start the call

// A record's fixed-width text, up to its zero byte or its width.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Prints record (its statusCode decides success) and returns the exit status.
int reportResult(const std::string &call, const Record &record, bool json);
// A configuration call that failed, with what its code means.
int reportCallFailure(const Call &call, bool json);
int reportUsageError(const std::string &why);

void printJson(const Record &object);
// "name: value" lines, names aligned, after indent.
void printFields(const Record &record, const std::string &indent);

}  // namespace quilvo_cli
