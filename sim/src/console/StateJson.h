// The console's state document, a page of each list at a time: with the
// newest thousands of records kept, the whole of it would be megabytes of
// JSON built and sent for every look.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "RecordLog.h"
#include "SimConfig.h"
#include "SubAccountStore.h"
#include "callbacks/CallbackSender.h"

namespace quilvo_sim {

// The lists that come in pages, as the document names them: requests,
// messages, calls, callbacks, billRecords, subAccounts.
extern const char *const kPagedLists[6];

struct StateQuery {
    std::string list;                 // one of kPagedLists; empty: all of them
    std::string operation;            // filters requests and calls (its path after the account)
    std::string code;                 // filters requests (requestMatches)
    std::string templateId;           // filters messages
    std::string text;                 // every list: entries whose shown texts hold it
    std::optional<std::uint64_t> id;  // every list: the one entry of that id
    PageQuery page;
};

struct StateRecords {
    const RecordLog<RecordedRequest> &requests;
    const RecordLog<RecordedMessage> &messages;
    const RecordLog<RecordedCall> &calls;
    const RecordLog<CallbackAttempt> &callbacks;
    const SubAccountStore &subAccounts;
};

bool isPagedList(const std::string &name);

// For each list asked for, its page under `list` and the count of its kept
// entries that match under totals.`list`. For all lists, also the codes the
// kept requests show (for a filter's choices).
nlohmann::json stateJson(const StateRecords &records, const StateQuery &query);

}  // namespace quilvo_sim
