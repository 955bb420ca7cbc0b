/*
 * Puts an answer on the wire, either as it is or bent by one fault rule. writeReply sets the
 * status and chooses the plain or the faulty path; delay and reset act at once on the handler's
 * thread, while cut, chunked and drip install content providers that httplib runs after the
 * handler has returned. The kinds that faultReplacesAnswer accepts get their whole answer from
 * faultAnswer, so by the time they are written there is nothing left to bend. setCut and
 * faultDelivery share cutKeeps, which keeps the reported outcome in step with the bytes sent.
 */
#include "FaultyReply.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "HttpIntake.h"
#include "ReplyXml.h"

namespace quilvo_sim {
namespace {

constexpr char kXmlType[] = "application/xml;charset=utf-8";
constexpr char kFaultMessage[] = "模拟故障";  // "simulated fault"

// An abortive close sends the peer a reset. The descriptor number must stay
// open for cpp-httplib, which still writes its reply and closes it, so
// /dev/null takes its place in one step.
void resetConnection(const httplib::Request &req) {
    int fd = connectionSocket(req);
    if (fd < 0) return;
    // Lingering switched on with zero seconds makes the last close drop unsent data and send a
    // reset instead of an orderly end.
    linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    // Opened before the socket is touched: if this fails, the connection stays open and the reply
    // goes out normally.
    int sink = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (sink < 0) return;
    // This closes the socket, which triggers the reset, and reuses its number in the same call.
    // With a separate close and open, another thread could be given the number in between and
    // receive this reply.
    dup2(sink, fd);
    close(sink);
}

// A negative keepBytes means half, rounded down: 101 bytes keep 50. A value beyond the body keeps
// all of it: 500 on a 300-byte body gives 300, so nothing is cut.
size_t cutKeeps(size_t bodySize, int keepBytes) {
    return keepBytes < 0 ? bodySize / 2 : std::min(bodySize, static_cast<size_t>(keepBytes));
}

void setCut(httplib::Response &res, std::shared_ptr<const std::string> body, int keepBytes) {
    size_t keep = cutKeeps(body->size(), keepBytes);
    // The full size is announced although only `keep` bytes follow, which is how the client can
    // tell that the body was cut short.
    res.set_content_provider(body->size(), kXmlType,
                             [body, keep](size_t offset, size_t, httplib::DataSink &sink) {
                                 if (offset >= keep) return false;  // aborts the connection
                                 sink.write(body->data() + offset, keep - offset);
                                 return true;
                             });
}

// A 10-byte body with chunkBytes 4 leaves as 4, 4 and 2 bytes; the next call finds offset 10 and
// ends the reply.
void setChunked(httplib::Response &res, std::shared_ptr<const std::string> body, int chunkBytes) {
    size_t chunk = static_cast<size_t>(chunkBytes);
    res.set_chunked_content_provider(
        kXmlType, [body, chunk](size_t offset, httplib::DataSink &sink) {
            if (offset >= body->size()) {
                // Writes the closing chunk; without it the client would go on waiting for more.
                sink.done();
            } else {
                sink.write(body->data() + offset, std::min(chunk, body->size() - offset));
            }
            return true;
        });
}

void setDrip(httplib::Response &res, std::shared_ptr<const std::string> body, int intervalMs) {
    res.set_content_provider(body->size(), kXmlType,
                             [body, intervalMs](size_t offset, size_t, httplib::DataSink &sink) {
                                 // The pause comes before every byte, the first included, and
                                 // occupies the server thread throughout: 300 bytes at 50 ms take
                                 // about 15 seconds. No end test is needed, since httplib stops
                                 // asking once the announced size is reached.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
                                 sink.write(body->data() + offset, 1);
                                 return true;
                             });
}

void setPlain(httplib::Response &res, const Answer &answer) {
    if (answer.retryAfterSeconds > 0) {
        res.set_header("Retry-After", std::to_string(answer.retryAfterSeconds));
    }
    if (!answer.body.empty()) res.set_content(answer.body, kXmlType);
}

bool shapesBody(FaultKind kind) {
    return kind == FaultKind::kCut || kind == FaultKind::kChunked || kind == FaultKind::kDrip;
}

void setFaulty(const httplib::Request &req, httplib::Response &res, const Answer &answer,
               const FaultRule &fault) {
    // An empty body has nothing to cut, chunk or drip, so the reply goes out plain, with its
    // status and any Retry-After.
    if (answer.body.empty() && shapesBody(fault.kind)) return setPlain(res, answer);
    // The providers run after the handler, when `answer` may be gone, so they share ownership of
    // this copy.
    auto body = std::make_shared<const std::string>(answer.body);
    switch (fault.kind) {
        case FaultKind::kDelay:
            // httplib sends nothing until the handler returns, so the client sees neither status
            // nor headers during the delay.
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.value));
            return setPlain(res, answer);
        case FaultKind::kReset:
            resetConnection(req);
            return setPlain(res, answer);
        case FaultKind::kCut:
            return setCut(res, body, fault.value);
        case FaultKind::kChunked:
            return setChunked(res, body, fault.value);
        case FaultKind::kDrip:
            return setDrip(res, body, fault.value);
        case FaultKind::kPlatformCode:
        case FaultKind::kHttpStatus:
        case FaultKind::kTooMany:
        case FaultKind::kUnavailable:
            return setPlain(res, answer);
    }
}

}  // namespace

bool faultReplacesAnswer(const FaultRule &rule) {
    return rule.kind == FaultKind::kPlatformCode || rule.kind == FaultKind::kHttpStatus ||
           rule.kind == FaultKind::kTooMany || rule.kind == FaultKind::kUnavailable;
}

// Call only for rules that faultReplacesAnswer accepts: any kind not tested here ends up as a
// platform code, which is HTTP 200 with the code inside the XML.
Answer faultAnswer(const FaultRule &rule) {
    if (rule.kind == FaultKind::kHttpStatus) return {rule.value, "", ""};
    if (rule.kind == FaultKind::kTooMany) return {429, "", "", rule.value};
    if (rule.kind == FaultKind::kUnavailable) return {503, "", "", rule.value};
    return {200, responseXml(rule.code, kFaultMessage), rule.code};
}

std::string describeFault(const FaultRule &rule) {
    std::string name = faultKindName(rule.kind);
    if (rule.kind == FaultKind::kPlatformCode) return name + "=" + rule.code;
    if (rule.kind == FaultKind::kReset) return name;
    return name + "=" + std::to_string(rule.value);
}

std::string faultDelivery(const FaultRule &rule, const Answer &answer) {
    if (rule.kind == FaultKind::kReset) return "reset";
    // A cut that keeps the whole body is not reported: value 500 against 300 bytes gives an empty
    // string, value 100 gives "cut".
    bool cut = rule.kind == FaultKind::kCut && !answer.body.empty() &&
               cutKeeps(answer.body.size(), rule.value) < answer.body.size();
    return cut ? "cut" : "";
}

void writeReply(const httplib::Request &req, httplib::Response &res, const Answer &answer,
                const std::optional<FaultRule> &fault) {
    res.status = answer.httpStatus;
    if (!fault) return setPlain(res, answer);
    setFaulty(req, res, answer, *fault);
}

}  // namespace quilvo_sim
