#include "Output.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "QuilvoRestSDK.h"

namespace quilvo_cli {
namespace {

// The library writes file 1 first and moves on only past 50 MiB.
constexpr char kLogFile[] = "QuilvoRestSDK_1.log";

// Cut texts may end inside a UTF-8 sequence; replace rather than throw.
std::string dumped(const Record &value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string shownValue(const Record &value) {
    return value.is_string() ? value.get<std::string>() : dumped(value, -1);
}

void printFailure(const std::string &what, int code, const std::string &message) {
    std::cerr << "quilvo: " << what << " failed with code " << code;
    if (!message.empty()) std::cerr << ": " << message;
    std::cerr << "\nquilvo: " << code << " means: " << errorText(code) << "\n";
    std::string log = logFilePath();
    if (!log.empty()) std::cerr << "quilvo: the details are in the library's log " << log << "\n";
    std::cerr.flush();
}

// The failure's explanation beside the record, for a script to show.
Record withFailure(const std::string &call, const Record &record) {
    Record shown = record;
    int code = record.value("code", kExitFailed);
    shown["call"] = call;
    shown["errorText"] = errorText(code);
    shown["log"] = logFilePath();
    return shown;
}

size_t nameWidth(const Record &record) {
    size_t width = 0;
    for (const auto &item : record.items()) {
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
        printBlock(list[i], indent + "    ");
    }
}

}  // namespace

std::string logFilePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error) / kLogFile;
    if (error || !std::filesystem::exists(path, error)) return "";
    return path.string();
}

void printJson(const Record &object) { std::cout << dumped(object, -1) << std::endl; }

void printBlock(const Record &record, const std::string &indent) {
    size_t width = nameWidth(record);
    for (const auto &item : record.items()) {
        if (item.value().is_array()) {
            printEntries(item.key(), item.value(), indent);
            continue;
        }
        std::cout << indent << item.key() << ":" << std::string(width - item.key().size() + 1, ' ')
                  << shownValue(item.value()) << "\n";
    }
    std::cout.flush();
}

bool checkResult(const std::string &call, const Record &record) {
    int code = record.value("code", kExitFailed);
    if (code != QUILVO_OK) printFailure(call, code, record.value("message", ""));
    return code == QUILVO_OK;
}

int reportResult(const std::string &call, const Record &record, bool json) {
    bool ok = checkResult(call, record);
    if (json) {
        printJson(ok ? record : withFailure(call, record));
    } else if (ok) {
        printBlock(record, "");
    }
    return ok ? kExitOk : kExitFailed;
}

int reportCallFailure(const Call &call, bool json) {
    return reportResult(call.shown, {{"code", call.code}, {"message", ""}}, json);
}

std::string usageText(const std::string &why) {
    return "quilvo: " + why + "\nquilvo: see quilvo --help, or quilvo COMMAND --help\n";
}

int reportUsageError(const std::string &why) {
    std::cerr << usageText(why) << std::flush;
    return kExitUsage;
}

}  // namespace quilvo_cli
