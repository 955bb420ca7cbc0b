/*
 * Builds the document from the record logs on each call. Each wanted list goes through addPage,
 * which filters and pages one log, converts the entries and stores the match count beside them.
 * The same page query applies to every list, and the parts that do not come in pages are added
 * only when no single list was named.
 */
#include "StateJson.h"

#include <algorithm>
#include <set>

#include "ConsoleJson.h"
#include "RecordsJson.h"

namespace quilvo_sim {

const char *const kPagedLists[5] = {"requests", "messages", "calls", "callbacks", "billRecords"};

namespace {

using nlohmann::json;

template <typename T, typename Filter, typename ToJson>
void addPage(json &doc, const char *name, const RecordLog<T> &log, const PageQuery &query,
             Filter takes, ToJson toJson) {
    RecordPage<T> page = log.page(query, takes);
    doc[name] = jsonList(page.entries, toJson);
    doc["totals"][name] = page.matching;
}

constexpr auto everyOne = [](const auto &) { return true; };

// The filter takes no entry and is run for its side effect of collecting codes, so no page is
// built. The set sorts them and removes duplicates.
json codesShown(const RecordLog<RecordedRequest> &requests) {
    std::set<std::string> codes;
    requests.page({}, [&](const RecordedRequest &r) {
        codes.insert(shownCode(r));
        return false;
    });
    return json(std::vector<std::string>(codes.begin(), codes.end()));
}

}  // namespace

bool isPagedList(const std::string &name) {
    return std::find_if(std::begin(kPagedLists), std::end(kPagedLists),
                        [&](const char *list) { return name == list; }) != std::end(kPagedLists);
}

json stateJson(const StateRecords &records, const StateQuery &query) {
    json doc = json::object();
    // Created first, so totals is an object even if the list name matches nothing.
    doc["totals"] = json::object();
    auto wanted = [&](const char *name) { return query.list.empty() || query.list == name; };
    const PageQuery &page = query.page;
    if (wanted("requests")) {
        addPage(
            doc, "requests", records.requests, page,
            [&](const RecordedRequest &r) {
                return requestMatches(r, query.operation, query.code);
            },
            requestJson);
    }
    if (wanted("messages")) addPage(doc, "messages", records.messages, page, everyOne, messageJson);
    if (wanted("calls")) addPage(doc, "calls", records.calls, page, everyOne, callJson);
    if (wanted("callbacks")) {
        addPage(doc, "callbacks", records.callbacks, page, everyOne, attemptJson);
    }
    if (wanted("billRecords")) {
        // Bill records have no log of their own: they are the requests that isHandedOutBill
        // accepts, so their total counts those alone.
        addPage(doc, "billRecords", records.requests, page, isHandedOutBill, billJson);
    }
    if (query.list.empty()) {
        doc["subAccounts"] = newestFirst(records.subAccounts(), subAccountJson);
        doc["codes"] = codesShown(records.requests);
    }
    return doc;
}

}  // namespace quilvo_sim
