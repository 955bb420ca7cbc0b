// The records as the console's JSON shows them: secrets masked, texts as
// UTF-8 (bytes that are not become U+FFFD when the document is written).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SimConfig.h"

namespace quilvo_sim {

nlohmann::json requestJson(const RecordedRequest &request);

// What the client got, as one text: "reset" or "cut" when a fault kept the
// reply from it, else the reply's statusCode, else the HTTP status.
std::string shownCode(const RecordedRequest &request);

// The operation as a fault rule names it; the path for anything else.
std::string operationOf(const RecordedRequest &request);

// True when the request is of `operation` and `code` is its shown code or
// its HTTP status; an empty filter takes every request.
bool requestMatches(const RecordedRequest &request, const std::string &operation,
                    const std::string &code);

// `items` newest first, each through `toJson`.
template <typename T, typename F>
nlohmann::json newestFirst(const std::vector<T> &items, F toJson) {
    nlohmann::json out = nlohmann::json::array();
    for (size_t i = items.size(); i-- > 0;) out.push_back(toJson(items[i]));
    return out;
}

// Each item through `toJson`, in the order given.
template <typename T, typename F>
nlohmann::json jsonList(const std::vector<T> &items, F toJson) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &item : items) out.push_back(toJson(item));
    return out;
}

// The document as sent: invalid UTF-8 replaced, never thrown on.
std::string jsonText(const nlohmann::json &doc);

}  // namespace quilvo_sim
