#include "CurlClient.h"

#include <curl/curl.h>

#include <memory>

#include "ReplyCheck.h"
#include "SignedRequest.h"

namespace quilvo_bench {
namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

constexpr long kTimeoutMs = 30000;  // the library's default bound per exchange

size_t appendBody(char *data, size_t size, size_t count, void *body) {
    static_cast<std::string *>(body)->append(data, size * count);
    return size * count;
}

bool appendHeader(HeaderList &list, const std::string &line) {
    curl_slist *head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) return false;
    list.release();
    list.reset(head);
    return true;
}

HeaderList requestHeaders(const Signature &signature) {
    HeaderList list(nullptr, curl_slist_free_all);
    for (const std::string &line :
         {std::string("Accept: application/xml"), std::string("Content-Type: application/xml"),
          "Authorization: " + signature.authorization, std::string("Connection: close")}) {
        if (!appendHeader(list, line)) return HeaderList(nullptr, curl_slist_free_all);
    }
    return list;
}

std::string accountInfoUrl(const Target &target, const Signature &signature) {
    return target.serverAddress + ":" + std::to_string(target.port) + "/2013-12-26/Accounts/" +
           target.sid + "/AccountInfo?sig=" + signature.sig;
}

// Trust exactly the simulator's CA, as the library does after setCaFile.
void setTrust(CURL *easy, const Target &target) {
    if (target.caPemPath.empty()) return;
    curl_easy_setopt(easy, CURLOPT_CAINFO, target.caPemPath.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char *>(nullptr));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

}  // namespace

// A fresh handle per call: no connection, session or CA cache outlives the
// request, matching the library's cost per call.
bool CurlClient::call() {
    const Signature signature = signRequest(m_target.sid, m_target.token, localTimestamp());
    EasyHandle easy(curl_easy_init(), curl_easy_cleanup);
    HeaderList headers = requestHeaders(signature);
    if (!easy || !headers) return fail("libcurl: out of memory");

    const std::string url = accountInfoUrl(m_target, signature);
    std::string body;
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    setTrust(easy.get(), m_target);

    const CURLcode result = curl_easy_perform(easy.get());
    if (result != CURLE_OK) {
        return fail(std::string("libcurl: ") + (error[0] ? error : curl_easy_strerror(result)));
    }
    long httpStatus = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &httpStatus);
    if (httpStatus != 200) return fail("HTTP status " + std::to_string(httpStatus));
    const std::string statusCode = replyStatusCode(body);
    if (statusCode != "000000") return fail("statusCode \"" + statusCode + "\"");
    return true;
}

CurlGlobal::CurlGlobal() : m_ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

CurlGlobal::~CurlGlobal() {
    if (m_ok) curl_global_cleanup();
}

}  // namespace quilvo_bench
