/*
 * Builds one JSON document out of the record logs and the sub-account store, a page for each list
 * asked for. Each list passes its own filter and JSON function to addPage, which joins them with
 * the id and text filters; sub-accounts live in another kind of store and go through
 * addSubAccounts. One query serves all lists, so its page, id and text apply to each one built.
 * Nothing is kept between calls.
 */
#include "StateJson.h"

#include <algorithm>
#include <set>

#include "ConsoleJson.h"
#include "RecordsJson.h"
#include "ShownText.h"

namespace quilvo_sim {

const char *const kPagedLists[6] = {"requests",  "messages",    "calls",
                                    "callbacks", "billRecords", "subAccounts"};

namespace {

using nlohmann::json;

// A list's own filter, then the id and the text every list takes.
template <typename T, typename Filter, typename ToJson>
void addPage(json &doc, const char *name, const RecordLog<T> &log, const StateQuery &query,
             Filter takes, ToJson toJson) {
    // The text test comes last, and an empty text skips it, because it builds the JSON of each
    // entry it looks at; the id and the list's own filter are cheaper and drop entries first.
    RecordPage<T> page = log.page(query.page, [&](const T &entry) {
        return (!query.id || entry.id == *query.id) && takes(entry) &&
               (query.text.empty() || shownTextHas(toJson(entry), query.text));
    });
    doc[name] = jsonList(page.entries, toJson);
    doc["totals"][name] = page.matching;
}

constexpr auto everyOne = [](const auto &) { return true; };

json numberedSubAccountJson(const NumberedSubAccount &entry) {
    json shown = subAccountJson(entry.subAccount);
    shown["id"] = entry.id;
    return shown;
}

void addSubAccounts(json &doc, const SubAccountStore &store, const StateQuery &query) {
    std::function<bool(std::uint64_t, const SubAccount &)> takes;
    if (query.id || !query.text.empty()) {
        takes = [&](std::uint64_t id, const SubAccount &s) {
            // An empty text is found everywhere, so a query by id alone needs no case of its own.
            return (!query.id || id == *query.id) && shownTextHas(subAccountJson(s), query.text);
        };
    }
    RecordPage<NumberedSubAccount> page = store.newest(query.page, takes);
    doc["subAccounts"] = jsonList(page.entries, numberedSubAccountJson);
    doc["totals"]["subAccounts"] = page.matching;
}

json codesShown(const RecordLog<RecordedRequest> &requests) {
    std::set<std::string> codes;
    // The filter serves as a visitor here: it notes each request's code and takes none, so no
    // entry lands in the page. The set drops duplicates and leaves the codes sorted.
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
    doc["totals"] = json::object();
    auto wanted = [&](const char *name) { return query.list.empty() || query.list == name; };
    if (wanted("requests")) {
        addPage(
            doc, "requests", records.requests, query,
            [&](const RecordedRequest &r) {
                return requestMatches(r, query.operation, query.code);
            },
            requestJson);
    }
    if (wanted("messages")) {
        addPage(
            doc, "messages", records.messages, query,
            [&](const RecordedMessage &m) {
                return query.templateId.empty() || m.templateId == query.templateId;
            },
            messageJson);
    }
    if (wanted("calls")) {
        addPage(
            doc, "calls", records.calls, query,
            [&](const RecordedCall &c) {
                return query.operation.empty() || c.operation == query.operation;
            },
            callJson);
    }
    if (wanted("callbacks")) {
        // Callbacks have no filter of their own: operation, code and templateId leave this list as
        // it is.
        addPage(doc, "callbacks", records.callbacks, query, everyOne, attemptJson);
    }
    if (wanted("billRecords")) {
        // Bill records are requests seen another way, read from the same log. One request can
        // stand in both lists under the same id, and the operation and code filters do not apply
        // here.
        addPage(doc, "billRecords", records.requests, query, isHandedOutBill, billJson);
    }
    if (wanted("subAccounts")) addSubAccounts(doc, records.subAccounts, query);
    // Taken from the kept requests without regard to the query's filters, so choosing one code
    // does not remove the others from the choices. A query for a single list goes without them.
    if (query.list.empty()) doc["codes"] = codesShown(records.requests);
    return doc;
}

}  // namespace quilvo_sim
