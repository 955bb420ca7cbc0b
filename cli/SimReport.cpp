/*
 * Turns what the embedded simulator has recorded into one Record for printing. simulatorRecord()
 * fetches the four collections from the simulator and hands each to a helper, which keeps the
 * order of its vector. The helpers start from an explicit array, so an empty collection still
 * gives a list.
 */
#include "SimReport.h"

namespace quilvo_cli {
namespace {

Record requestLines(const std::vector<quilvo_sim::RecordedRequest> &requests) {
    Record list = Record::array();
    for (const auto &rec : requests) {
        // Gives a line such as "GET /path -> HTTP 404"; the statusCode part is added only when the
        // simulator recorded one.
        list.push_back(rec.method + " " + rec.path + " -> HTTP " + std::to_string(rec.httpStatus) +
                       (rec.statusCode.empty() ? "" : ", statusCode " + rec.statusCode));
    }
    return list;
}

Record subAccountList(const std::vector<quilvo_sim::SubAccount> &subAccounts) {
    Record list = Record::array();
    for (const auto &sub : subAccounts) {
        list.push_back({{"friendlyName", sub.friendlyName},
                        {"subAccountSid", sub.subAccountSid},
                        {"voipAccount", sub.voipAccount},
                        {"dateCreated", sub.dateCreated}});
    }
    return list;
}

Record messageList(const std::vector<quilvo_sim::RecordedMessage> &messages) {
    Record list = Record::array();
    for (const auto &message : messages) {
        Record entry = {{"to", message.to}, {"templateId", message.templateId}};
        // The key is left out when the message has no datas, which keeps that case apart from an
        // empty list.
        if (message.datas) entry["datas"] = *message.datas;
        entry["smsMessageSid"] = message.smsMessageSid;
        list.push_back(entry);
    }
    return list;
}

Record callList(const std::vector<quilvo_sim::RecordedCall> &calls) {
    Record list = Record::array();
    for (const auto &call : calls) {
        Record entry = {{"operation", call.operation}, {"to", call.to}};
        // Only calls that carry a verification code show this key.
        if (!call.verifyCode.empty()) entry["verifyCode"] = call.verifyCode;
        entry["settings"] = Record(call.settings);
        entry["callSid"] = call.callSid;
        list.push_back(entry);
    }
    return list;
}

}  // namespace

Record simulatorRecord(const EmbeddedSim &sim) {
    return {{"requests", requestLines(sim.requests())},
            {"subAccounts", subAccountList(sim.subAccounts())},
            {"messages", messageList(sim.messages())},
            {"calls", callList(sim.calls())}};
}

}  // namespace quilvo_cli
