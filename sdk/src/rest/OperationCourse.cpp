// The course every operation runs: sign, build and send the request, read
// the reply's status and hand the rest to the operation.
#include <tinyxml2.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "QuilvoRestSDK.h"
#include "https/THttpClient.h"
#include "https/TransportSettings.h"
#include "https/http/THttpRequest.h"
#include "https/http/THttpResponse.h"
#include "log/ErrorDetail.h"
#include "rest/LastRequest.h"
#include "rest/Operation.h"
#include "rest/RetryCourse.h"
#include "rest/ReplyXml.h"
#include "rest/Signing.h"
#include "rest/TRestClient.h"
#include "rest/XmlBody.h"
#include "text/AnsiUtf8.h"
#include "text/Digits.h"
#include "text/FixedText.h"
#include "text/HostText.h"
#include "text/SecretBlanking.h"
#include "text/UriText.h"

namespace {

constexpr int kStatusMsgSize = 256;
constexpr std::size_t kUriSize = 1024;
constexpr std::size_t kHostSize = 512;
constexpr const char *kSocketFailureText = "建立socket连接失败";
constexpr const char *kHttpFailureText = "请求服务器失败，http协议标准错误";

// The serialised request, kept for the exchange and the "rest code" line;
// sized to the request, never beyond the request text limit.
using RequestText = std::string;

void setStatusMsg(const Operation &op, const char *utf8Text) {
    copyField(op.statusMsg, kStatusMsgSize, hostText(utf8Text).c_str());
}

int codingError(const Operation &op) {
    QX_LOG(op.kind.codingErrorThreshold, kTagRest, "%s,coding error,ret=%d", op.kind.name,
           QUILVO_ERR_CODING);
    setErrorDetail("the request does not fit its buffer or the server host holds a line break");
    return QUILVO_ERR_CODING;
}

void readStatusMsg(const Operation &op, const char *text) {
    copyField(op.statusMsg, kStatusMsgSize, text);
    char converted[kStatusMsgSize];
    // The direct conversion gives the same bytes, with one converter instead of two.
    const bool ok = utf8ToAnsiDirect(op.statusMsg, converted, sizeof converted) > 0;
    QX_LOG(1, kTagRest, hostText("%s，rest codemsg=%s").c_str(), op.kind.name,
           ok ? converted : op.statusMsg);
    if (ok) copyField(op.statusMsg, kStatusMsgSize, converted);
}

void logRestCode(const Operation &op, int code, const RequestText &request) {
    if (logLevel() <= 1) return;
    const std::string copy = loggedRequest(request.data(), request.size());
    writeLogAt(1, kTagRest, hostText("%s，rest code=%d,req={%s}").c_str(), op.kind.name, code,
               copy.c_str());
}

// The thread's reply document, parsed anew and cleared after each walk: its
// node pools stay allocated from one reply to the next. A walk that starts
// while the thread's document is in use (an operation run from inside one
// of the host's callbacks) gets a document of its own.
class TReplyDocument {
public:
    TReplyDocument() : m_doc(t_inUse ? m_own.emplace() : threadDocument()) { t_inUse = true; }
    ~TReplyDocument() {
        m_doc.Clear();
        if (&m_doc == &threadDocument()) t_inUse = false;
    }
    TReplyDocument(const TReplyDocument &) = delete;
    TReplyDocument &operator=(const TReplyDocument &) = delete;
    tinyxml2::XMLDocument *operator->() { return &m_doc; }

private:
    static tinyxml2::XMLDocument &threadDocument() {
        thread_local tinyxml2::XMLDocument doc;
        return doc;
    }
    static inline thread_local bool t_inUse = false;
    std::optional<tinyxml2::XMLDocument> m_own;
    tinyxml2::XMLDocument &m_doc;
};

// Every child of "Response" is visited; later status elements win.
int walkReply(const Operation &op, const tinyxml2::XMLElement &response,
              const RequestText &request) {
    int result = QUILVO_OK;
    for (const tinyxml2::XMLElement *child = response.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const char *text = child->GetText();
        if (text != nullptr && nameIs(*child, "statusCode")) {
            const int code = decimalInt(text);
            if (code > 0) {
                result = code;
                logRestCode(op, code, request);
            }
        } else if (text != nullptr && nameIs(*child, "statusMsg")) {
            readStatusMsg(op, text);
        } else if (op.readElement) {
            op.readElement(*child);
        }
    }
    return result;
}

// A proxy that refused the tunnel has its status line as the reason.
void explainHttpStatus(const THttpResponse &response, const std::string &reason) {
    const int status = response.getStatusCode();
    if (!reason.empty()) {
        setErrorDetail(reason);
    } else if (status != 0) {
        setErrorDetail("HTTP status " + std::to_string(status));
    } else if (response.statusLineCode() != 0) {
        setErrorDetail("HTTP status " + std::to_string(response.statusLineCode()) +
                       ", not one the library decodes");
    } else {
        setErrorDetail("the reply is empty or not an HTTP reply");
    }
}

int readReply(const Operation &op, const THttpResponse &response, const RequestText &request,
              const std::string &transportReason) {
    const int status = response.getStatusCode();
    if (status != 200) {
        QX_LOG(op.kind.httpCodeThreshold, kTagRest, "%s,http code=%d", op.kind.name, status);
        setStatusMsg(op, kHttpFailureText);
        explainHttpStatus(response, transportReason);
        // A reply that arrived but did not decode must not read as success.
        return status == 0 ? QUILVO_ERR_HTTP_REQUEST : status;
    }
    TReplyDocument doc;
    const char *body = response.getData();
    if (body != nullptr) doc->Parse(body);
    const tinyxml2::XMLElement *root = body ? doc->FirstChildElement("Response") : nullptr;
    if (root == nullptr) {
        setErrorDetail("the HTTP 200 reply has no Response element");
        return QUILVO_ERR_NO_RESPONSE;
    }
    const int result = walkReply(op, *root, request);
    if (result > 0) {
        setErrorDetail("platform statusCode " + std::to_string(result) + ": " + op.statusMsg);
    }
    if (op.afterWalk) op.afterWalk(result);
    return result;
}

}  // namespace

int TRestClient::buildRequest(const Operation &op, const char *sig, const char *auth,
                              THttpRequest &request) const {
    // As "%s%s:%d%s%s%s%s%s" into the 1024-byte uriStr, without printf.
    std::string uriStr;
    uriStr.reserve(256);
    uriStr.append(m_scheme).append(m_serverHost).append(":");
    appendPadded(uriStr, m_serverPort, 1);
    uriStr.append(m_restVersion)
        .append("/Accounts/")
        .append(percentEncodeSegment(m_mainAccountSid));
    uriStr.append(op.kind.path).append(sig);
    if (uriStr.size() > kUriSize - 1) uriStr.resize(kUriSize - 1);
    request.setUri(uriStr.c_str());
    request.setMethod(op.kind.method);
    request.setAccept("application/xml");
    request.setContentType("application/xml;charset=utf-8");
    request.setAuthorization(auth);
    // "%s:%d" into the 512-byte strHost.
    std::string strHost(m_serverHost);
    strHost.append(":");
    appendPadded(strHost, m_serverPort, 1);
    if (strHost.size() > kHostSize - 1) strHost.resize(kHostSize - 1);
    request.setHost(strHost.c_str());
    request.setKeepAlive(THttpClient::keepsAlive());
    if (!op.composeBody) return QUILVO_OK;
    XmlBody body;
    if (const int code = op.composeBody(body)) return code;
    if (body.overflowed()) return codingError(op);
    request.setData(body.text(), body.length());
    return QUILVO_OK;
}

// One try: the request signed anew (its timestamp is part of the
// signature), sent, and what came back.
struct TRestClient::TTry {
    RequestText text;
    THttpResponse response;
    bool delivered = false;
    std::string reason;
    retry::TTryOutcome outcome;
};

int TRestClient::prepare(const Operation &op, TTry &attempt) const {
    char mdStr[kSigSize] = {};
    char auth64Str[kAuthSize] = {};
    if (Md5AndBase64(m_mainAccountSid, m_mainAccountToken, mdStr, auth64Str) != 0) {
        setErrorDetail("no main account id or token: call setAccount after init");
        return QUILVO_ERR_SIGN;
    }
    THttpRequest request;
    if (const int code = buildRequest(op, mdStr, auth64Str, request)) return code;
    if (request.encode(attempt.text, XmlBody::kRequestTextLimit) < 0) return codingError(op);
    return QUILVO_OK;
}

void TRestClient::send(const Operation &op, const retry::TRetryCourse &course,
                       TTry &attempt) const {
    THttpClient connection(m_serverHost, m_serverPort, m_useSsl);
    // Sending twice is harmless only for a query; nothing else is resent.
    connection.setResendOnStale(op.kind.method == HTTP_METHOD_GET);
    // A later try gets what is left of the operation's time.
    if (course.tries() > 1) connection.setTimeLimitMs(course.timeLeftMs());
    attempt.delivered = connection.SynHttpRequestData(
        attempt.text.data(), static_cast<int>(attempt.text.size()), attempt.response);
    attempt.reason = connection.reason();
    attempt.outcome = retry::outcomeOf(connection, attempt.response);
}

int TRestClient::conclude(const Operation &op, const TTry &attempt) const {
    if (!attempt.delivered) {
        QX_LOG(kLogAlways, kTagRest, "%s,ERR_SYN_HTTP_REQUEST, ret=%d", op.kind.name,
               QUILVO_ERR_HTTP_REQUEST);
        setStatusMsg(op, kSocketFailureText);
        setErrorDetail(attempt.reason);
        return QUILVO_ERR_HTTP_REQUEST;
    }
    return readReply(op, attempt.response, attempt.text, attempt.reason);
}

namespace {

int requestState(THttpClient::Reach reach) {
    switch (reach) {
        case THttpClient::Reach::NotSent:
            return QUILVO_REQUEST_NOT_SENT;
        case THttpClient::Reach::MaybeSent:
            return QUILVO_REQUEST_MAYBE_SENT;
        default:
            return QUILVO_REQUEST_ANSWERED;
    }
}

// The platform's own statusCode comes only in an HTTP 200 reply.
bool refusedWithoutActing(int result, const retry::TTryOutcome &outcome, bool notActed) {
    if (outcome.reach != THttpClient::Reach::Answered) return false;
    if (notActed) return true;
    return outcome.statusLineCode == 200 && result > 0 && result != QUILVO_ERR_NO_RESPONSE;
}

void waitBeforeRetry(const Operation &op, const retry::TRetryCourse &course, int waitMs,
                     const std::string &why, int attempts) {
    QX_LOG(2, kTagRest, "%s,retry %d of %d in %d ms,reason=%s", op.kind.name, course.tries() + 1,
           attempts, waitMs, why.c_str());
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}

}  // namespace

int TRestClient::runOperation(const Operation &op) const {
    const std::shared_ptr<const transport::TSettings> settings = transport::inEffect();
    retry::TRetryCourse course(settings->retry, settings->timeoutMs);
    int result = QUILVO_OK;
    for (;;) {
        TTry attempt;
        if ((result = prepare(op, attempt)) != QUILVO_OK) break;
        course.startTry();
        send(op, course, attempt);
        const std::string why = retry::notActedReason(attempt.outcome, attempt.reason);
        int waitMs = 0;
        if (!why.empty() && course.another(attempt.outcome, waitMs)) {
            waitBeforeRetry(op, course, waitMs, why, settings->retry.attempts);
            continue;
        }
        result = conclude(op, attempt);
        setLastRequest(requestState(attempt.outcome.reach),
                       refusedWithoutActing(result, attempt.outcome, !why.empty()));
        if (result != QUILVO_OK && course.retries()) {
            setErrorDetail(errorDetailText() + course.triesText(attempt.outcome));
        }
        break;
    }
    *op.statusCode = result;
    if (op.summary) op.summary();
    return result;
}
