#include "Output.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "QuilvoRestSDK.h"

namespace quilvo_cli {
namespace {

constexpr char kLogPrefix[] = "QuilvoRestSDK_";
constexpr char kLogSuffix[] = ".log";

std::string g_logFolder;

// The number in QuilvoRestSDK_<n>.log, 0 for any other name.
long logNumber(const std::string &name) {
    const std::string prefix = kLogPrefix, suffix = kLogSuffix;
    // The length test comes first: it demands at least one character between prefix and suffix and
    // keeps the subtraction in compare from wrapping below zero. QuilvoRestSDK_12.log passes and
    // leaves 12 as its digits.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits reach 999999999 at most, which fits a 32-bit long, so std::stol cannot throw
    // here.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
    return std::stol(digits);
}

// Cut texts may end inside a UTF-8 sequence; replace rather than throw.
std::string dumped(const Record &value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Strings print without JSON quotes; numbers and other values print as compact JSON.
std::string shownValue(const Record &value) {
    return value.is_string() ? value.get<std::string>() : dumped(value, -1);
}

void printFailure(const std::string &what, int code, const std::string &message,
                  const std::string &detail) {
    std::cerr << "quilvo: " << what << " failed with code " << code;
    if (!message.empty()) std::cerr << ": " << message;
    std::cerr << "\nquilvo: " << code << " means: " << errorText(code) << "\n";
    if (!detail.empty()) std::cerr << "quilvo: why: " << detail << "\n";
    // Three cases: a log file is named, a run without a log folder is told so, and a folder that
    // holds no matching file yet adds no line.
    std::string log = logFilePath();
    if (!log.empty()) {
        std::cerr << "quilvo: the library's log is " << log << "\n";
    } else if (g_logFolder.empty()) {
        std::cerr << "quilvo: the library's log is off for this run\n";
    }
    std::cerr.flush();
}

// The failure's explanation beside the record, for a script to show.
Record withFailure(const std::string &call, const Record &record, const std::string &detail) {
    Record shown = record;
    // A record without a code counts as failed, the same default that checkResult uses.
    int code = record.value("code", kExitFailed);
    shown["call"] = call;
    shown["errorText"] = errorText(code);
    shown["errorDetail"] = detail;
    shown["log"] = logFilePath();
    return shown;
}

size_t nameWidth(const Record &record) {
    size_t width = 0;
    for (const auto &item : record.items()) {
        // Arrays are left out, as printEntries prints their names without padding and a long one
        // would push the other values right.
        if (!item.value().is_array()) width = std::max(width, item.key().size());
    }
    return width;
}

void printEntries(const std::string &name, const Record &list, const std::string &indent) {
    std::cout << indent << name << ": " << list.size() << "\n";
    for (size_t i = 0; i < list.size(); ++i) {
        std::cout << indent << "  [" << i << "]";
        if (!list[i].is_object()) {
            std::cout << " " << shownValue(list[i]) << "\n";
            continue;
        }
        std::cout << "\n";
        // An object entry goes back through printBlock four blanks deeper, with a name width of
        // its own.
        printBlock(list[i], indent + "    ");
    }
}

}  // namespace

void useLogFolder(const std::string &folder) { g_logFolder = folder; }

std::string logFilePath() {
    if (g_logFolder.empty()) return "";
    std::error_code error;
    std::string newest;
    // logNumber gives 0 for foreign names, so starting at 0 means they are never chosen. Numbers
    // are compared, not text: 10 beats 9.
    long highest = 0;
    // With the error_code forms a folder that is missing or cannot be read ends the loop instead
    // of throwing.
    for (std::filesystem::directory_iterator it(g_logFolder, error), end; !error && it != end;
         it.increment(error)) {
        long number = logNumber(it->path().filename().string());
        if (number > highest) {
            highest = number;
            newest = it->path().string();
        }
    }
    return newest;
}

void printJson(const Record &object) { std::cout << dumped(object, -1) << std::endl; }

void printBlock(const Record &record, const std::string &indent) {
    size_t width = nameWidth(record);
    for (const auto &item : record.items()) {
        if (item.value().is_array()) {
            printEntries(item.key(), item.value(), indent);
            continue;
        }
        // width is at least the length of this name, so the count of blanks is one or more. With
        // code and message, width is 7: code gets 4 blanks and message gets 1, and both values
        // start in the same column.
        std::cout << indent << item.key() << ":" << std::string(width - item.key().size() + 1, ' ')
                  << shownValue(item.value()) << "\n";
    }
    std::cout.flush();
}

bool checkResult(const std::string &call, const Record &record, const std::string &detail) {
    int code = record.value("code", kExitFailed);
    if (code != QUILVO_OK) printFailure(call, code, record.value("message", ""), detail);
    return code == QUILVO_OK;
}

int reportResult(const std::string &call, const Record &record, const std::string &detail,
                 bool json) {
    // The failure text goes to stderr in JSON mode too, while stdout still gets one JSON object
    // that carries the explanation. Without json, a failure leaves stdout empty.
    bool ok = checkResult(call, record, detail);
    if (json) {
        printJson(ok ? record : withFailure(call, record, detail));
    } else if (ok) {
        printBlock(record, "");
    }
    return ok ? kExitOk : kExitFailed;
}

int reportCallFailure(const Call &call, bool json) {
    // The shown form stands in for the name, so the message tells the arguments with the token
    // masked. The empty message is skipped by printFailure.
    return reportResult(call.shown, {{"code", call.code}, {"message", ""}}, call.detail, json);
}

std::string usageText(const std::string &why) {
    return "quilvo: " + why + "\nquilvo: see quilvo --help, or quilvo COMMAND --help\n";
}

int reportUsageError(const std::string &why) {
    std::cerr << usageText(why) << std::flush;
    return kExitUsage;
}

int reportInputError(const std::string &why) {
    std::cerr << "quilvo: " << why << std::endl;
    return kExitFailed;
}

}  // namespace quilvo_cli
