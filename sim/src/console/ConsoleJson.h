// The records as the console's JSON shows them: secrets masked, texts as
// UTF-8 (bytes that are not become U+FFFD when the document is written).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SimConfig.h"

namespace quilvo_sim {

// `id` is the request's place in the order of arrival, from 0.
nlohmann::json requestJson(const RecordedRequest &request, size_t id);

// `items` newest first, each through `toJson`.
template <typename T, typename F>
nlohmann::json newestFirst(const std::vector<T> &items, F toJson) {
    nlohmann::json out = nlohmann::json::array();
    for (size_t i = items.size(); i-- > 0;) out.push_back(toJson(items[i]));
    return out;
}

// Newest first.
nlohmann::json requestsJson(const std::vector<RecordedRequest> &requests);

// Keeps the entries of `list` whose "operation" is `operation` and whose
// "statusCode" or "httpStatus" reads `code`; an empty filter keeps all.
nlohmann::json filterEntries(const nlohmann::json &list, const std::string &operation,
                             const std::string &code);

// The document as sent: invalid UTF-8 replaced, never thrown on.
std::string jsonText(const nlohmann::json &doc);

}  // namespace quilvo_sim
