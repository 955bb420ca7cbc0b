// How an answer is written, faulty or not. The only place that knows how
// each fault kind looks on the wire; it needs cpp-httplib's types.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "Dispatcher.h"
#include "Fault.h"

namespace quilvo_sim {

// Code and status faults answer in place of the operation, which never runs.
bool faultReplacesAnswer(const FaultRule &rule);
Answer faultAnswer(const FaultRule &rule);

// "code=160038", "delay=2000", "reset": the fault as the console shows it.
std::string describeFault(const FaultRule &rule);

// What the client gets in place of `answer` under `rule`: "reset" or "cut";
// empty when it gets the whole answer (late, chunked or dripped perhaps).
std::string faultDelivery(const FaultRule &rule, const Answer &answer);

// Writes `answer` into `res`, bent by `fault` when one was drawn. A reset
// happens here, before the handler returns, so no byte of a reply leaves.
void writeReply(const httplib::Request &req, httplib::Response &res, const Answer &answer,
                const std::optional<FaultRule> &fault);

}  // namespace quilvo_sim
