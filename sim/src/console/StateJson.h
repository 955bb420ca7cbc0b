// The console's state document, a page of each list at a time: with the
// newest thousands of records kept, the whole of it would be megabytes of
// JSON built and sent for every look.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RecordLog.h"
#include "SimConfig.h"
#include "callbacks/CallbackSender.h"

namespace quilvo_sim {

// The lists that come in pages, as the document names them.
extern const char *const kPagedLists[5];  // requests, messages, calls, callbacks, billRecords

struct StateQuery {
    std::string list;             // one of kPagedLists; empty: all of them
    std::string operation, code;  // filter requests (requestMatches)
    PageQuery page;
};

struct StateRecords {
    const RecordLog<RecordedRequest> &requests;
    const RecordLog<RecordedMessage> &messages;
    const RecordLog<RecordedCall> &calls;
    const RecordLog<CallbackAttempt> &callbacks;
    std::function<std::vector<SubAccount>()> subAccounts;
};

bool isPagedList(const std::string &name);

// For each list asked for, its page under `list` and the count of its kept
// entries that match under totals.`list`. For all lists, also every
// sub-account and the codes the kept requests show (for a filter's choices).
nlohmann::json stateJson(const StateRecords &records, const StateQuery &query);

}  // namespace quilvo_sim
