#include "Output.h"

#include <algorithm>
#include <iostream>

#include "QuilvoRestSDK.h"

namespace quilvo_cli {
namespace {

struct CodeText {
    int code;
    const char *text;
};

const CodeText kConfigurationCodes[] = {
    {QUILVO_ERR_NO_CLIENT, "no client: init() was not called"},
    {QUILVO_ERR_REST_ADDR, "no server address"},
    {QUILVO_ERR_REST_PORT, "the port must be positive"},
    {QUILVO_ERR_ACCOUNT_SID, "no account id: use --account-sid or QUILVO_ACCOUNT_SID"},
    {QUILVO_ERR_ACCOUNT_TOKEN, "no account token: set QUILVO_ACCOUNT_TOKEN or use --token-file"},
    {QUILVO_ERR_APP_ID, "no application id"},
    {QUILVO_ERR_CA_FILE, "the CA file is missing or holds no certificate"},
    {QUILVO_ERR_CODE_PAGE, "unknown code page"},
    {QUILVO_ERR_TIMEOUT, "the timeout must not be negative"},
};

std::string configurationText(int code) {
    for (const CodeText &entry : kConfigurationCodes) {
        if (entry.code == code) return entry.text;
    }
    return "see docs/errors.md";
}

void printFailure(const std::string &what, int code, const std::string &text) {
    std::cerr << "quilvo: " << what << " failed with code " << code << ": " << text << std::endl;
}

std::string shownValue(const Record &value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

void printJson(const Record &object) {
    // Cut texts may end inside a UTF-8 sequence; replace rather than throw.
    std::cout << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << std::endl;
}

void printFields(const Record &record, const std::string &indent) {
    size_t width = 0;
    for (const auto &item : record.items()) width = std::max(width, item.key().size());
    for (const auto &item : record.items()) {
        std::cout << indent << item.key() << ":" << std::string(width - item.key().size() + 1, ' ')
                  << shownValue(item.value()) << "\n";
    }
    std::cout.flush();
}

int reportResult(const std::string &call, const Record &record, bool json) {
    int code = record.value("statusCode", kExitFailed);
    if (code != QUILVO_OK) printFailure(call, code, record.value("statusMsg", ""));
    if (json) {
        Record shown = record;
        if (code != QUILVO_OK) shown["call"] = call;
        printJson(shown);
    } else if (code == QUILVO_OK) {
        printFields(record, "");
    }
    return code == QUILVO_OK ? kExitOk : kExitFailed;
}

int reportCallFailure(const Call &call, bool json) {
    std::string text = configurationText(call.code);
    printFailure(call.shown, call.code, text);
    if (json) printJson({{"statusCode", call.code}, {"statusMsg", text}, {"call", call.name}});
    return kExitFailed;
}

int reportUsageError(const std::string &why) {
    std::cerr << "quilvo: " << why << std::endl;
    return kExitUsage;
}

}  // namespace quilvo_cli
