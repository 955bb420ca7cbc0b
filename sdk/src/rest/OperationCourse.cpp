// The course every operation runs: sign, build and send the request, read
// the reply's status and hand the rest to the operation.
#include <tinyxml2.h>

#include <cstdio>
#include <string>

#include "QuilvoRestSDK.h"
#include "https/THttpClient.h"
#include "https/http/THttpRequest.h"
#include "https/http/THttpResponse.h"
#include "log/ErrorDetail.h"
#include "rest/Operation.h"
#include "rest/ReplyDocument.h"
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
void explainHttpStatus(int status, const std::string &reason) {
    if (!reason.empty()) {
        setErrorDetail(reason);
    } else if (status == 0) {
        setErrorDetail("the reply is empty or not an HTTP reply");
    } else {
        setErrorDetail("HTTP status " + std::to_string(status));
    }
}

int readReply(const Operation &op, const THttpResponse &response, const RequestText &request,
              const std::string &transportReason) {
    const int status = response.getStatusCode();
    if (status != 200) {
        QX_LOG(op.kind.httpCodeThreshold, kTagRest, "%s,http code=%d", op.kind.name, status);
        setStatusMsg(op, kHttpFailureText);
        explainHttpStatus(status, transportReason);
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

int TRestClient::exchange(const Operation &op, const char *sig, const char *auth) const {
    THttpRequest request;
    if (const int code = buildRequest(op, sig, auth, request)) return code;
    RequestText text;
    if (request.encode(text, XmlBody::kRequestTextLimit) < 0) return codingError(op);
    THttpResponse response;
    THttpClient connection(m_serverHost, m_serverPort, m_useSsl);
    // Sending twice is harmless only for a query; nothing else is resent.
    connection.setResendOnStale(op.kind.method == HTTP_METHOD_GET);
    if (!connection.SynHttpRequestData(text.data(), static_cast<int>(text.size()), response)) {
        QX_LOG(kLogAlways, kTagRest, "%s,ERR_SYN_HTTP_REQUEST, ret=%d", op.kind.name,
               QUILVO_ERR_HTTP_REQUEST);
        setStatusMsg(op, kSocketFailureText);
        setErrorDetail(connection.reason());
        return QUILVO_ERR_HTTP_REQUEST;
    }
    return readReply(op, response, text, connection.reason());
}

int TRestClient::runOperation(const Operation &op) const {
    char mdStr[kSigSize] = {};
    char auth64Str[kAuthSize] = {};
    int result = QUILVO_ERR_SIGN;
    if (Md5AndBase64(m_mainAccountSid, m_mainAccountToken, mdStr, auth64Str) == 0) {
        result = exchange(op, mdStr, auth64Str);
    } else {
        setErrorDetail("no main account id or token: call setAccount after init");
    }
    *op.statusCode = result;
    if (op.summary) op.summary();
    return result;
}
