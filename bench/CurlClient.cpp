/*
 * Sends one signed account query per call() through libcurl and accepts the reply only with HTTP
 * status 200 and statusCode 000000. The reuse mode decides who owns the easy handle: a local one
 * dies with the call, or m_kept carries its connection to the next. In Resumed mode the
 * short-lived handles meet in m_share, which holds the TLS sessions between calls. libcurl must be
 * initialised through CurlGlobal before a client is constructed and cleaned up after the last one
 * is gone.
 */
#include "CurlClient.h"

#include <curl/curl.h>

#include <cstdlib>
#include <utility>

#include "ReplyCheck.h"
#include "SignedRequest.h"

namespace quilvo_bench {
namespace {

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

constexpr long kTimeoutMs = 30000;  // the library's default bound per exchange

// libcurl's write callback, which may run several times for one reply. Returning anything but the
// size it was handed aborts the transfer, so the full product goes back.
size_t appendBody(char *data, size_t size, size_t count, void *body) {
    static_cast<std::string *>(body)->append(data, size * count);
    return size * count;
}

bool appendHeader(HeaderList &list, const std::string &line) {
    // On failure the old list is untouched and still owned by list, so returning false leaks
    // nothing.
    curl_slist *head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) return false;
    // The new head normally is the old one. Without the release, reset() would free the very list
    // it was just given.
    list.release();
    list.reset(head);
    return true;
}

HeaderList requestHeaders(const Signature &signature, bool keepAlive) {
    HeaderList list(nullptr, curl_slist_free_all);
    for (const std::string &line :
         {std::string("Accept: application/xml"), std::string("Content-Type: application/xml"),
          "Authorization: " + signature.authorization,
          std::string(keepAlive ? "Connection: keep-alive" : "Connection: close")}) {
        // A null list stands for out of memory; the headers gathered so far are freed on return.
        if (!appendHeader(list, line)) return HeaderList(nullptr, curl_slist_free_all);
    }
    return list;
}

std::string accountInfoUrl(const Target &target, const Signature &signature) {
    return target.serverAddress + ":" + std::to_string(target.port) + "/2013-12-26/Accounts/" +
           target.sid + "/AccountInfo?sig=" + signature.sig;
}

}  // namespace

void CurlClient::EasyFree::operator()(CURL *easy) const { curl_easy_cleanup(easy); }
void CurlClient::ShareFree::operator()(CURLSH *share) const { curl_share_cleanup(share); }

CurlClient::CurlClient(Target target, Mode mode)
    : m_target(std::move(target)), m_mode(std::move(mode)) {
    // The share exists in Resumed mode alone, where m_kept stays empty. No easy handle can
    // therefore outlive the share it is attached to.
    if (m_mode.reuse == Reuse::Resumed) {
        m_share.reset(curl_share_init());
        // No lock callbacks are set, so a client and its share belong to one thread at a time.
        if (m_share) curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
}

CurlClient::~CurlClient() = default;

// The CA file alone, as the library trusts it after setCaFile; for the
// system store, the bundle SSL_CERT_FILE names (as OpenSSL's default paths
// honour it for the library), else libcurl's own default.
void CurlClient::setTrust(CURL *easy) const {
    const char *bundle =
        m_mode.trust == Trust::CaFile ? m_target.caPemPath.c_str() : std::getenv("SSL_CERT_FILE");
    if (bundle != nullptr && *bundle != '\0') {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
        // Clears libcurl's built-in certificate directory, which would otherwise be trusted
        // besides the bundle.
        curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char *>(nullptr));
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate match the host in the URL.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

bool CurlClient::call() {
    const bool keepAlive = m_mode.reuse == Reuse::KeptAlive;
    // Signed inside the measured call, on a kept connection too, because the timestamp is part of
    // the signature.
    const Signature signature = signRequest(m_target.sid, m_target.token, localTimestamp());
    std::unique_ptr<CURL, EasyFree> fresh;
    // KeptAlive gets here on its first call and then reuses the options set below; the other modes
    // build a handle each time.
    if (!keepAlive || !m_kept) {
        fresh.reset(curl_easy_init());
        if (!fresh) return fail("libcurl: out of memory");
        setTrust(fresh.get());
        curl_easy_setopt(fresh.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(fresh.get(), CURLOPT_TIMEOUT_MS, kTimeoutMs);
        curl_easy_setopt(fresh.get(), CURLOPT_WRITEFUNCTION, appendBody);
        // 1 closes the connection after the transfer instead of leaving it in the handle's pool.
        curl_easy_setopt(fresh.get(), CURLOPT_FORBID_REUSE, keepAlive ? 0L : 1L);
        if (m_share) curl_easy_setopt(fresh.get(), CURLOPT_SHARE, m_share.get());
        if (keepAlive) m_kept = std::move(fresh);
    }
    CURL *easy = keepAlive ? m_kept.get() : fresh.get();
    HeaderList headers = requestHeaders(signature, keepAlive);
    if (!headers) return fail("libcurl: out of memory");

    const std::string url = accountInfoUrl(m_target, signature);
    std::string body;
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // libcurl copies the URL but not the header list, so headers must stay alive until the
    // transfer is over.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);

    const CURLcode result = curl_easy_perform(easy);
    // headers and error are locals while a kept handle lives on, so their pointers are withdrawn
    // before any return below.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char *>(nullptr));
    if (result != CURLE_OK) {
        // The buffer stays empty when libcurl has no detail to give; the generic text for the code
        // then serves.
        return fail(std::string("libcurl: ") + (error[0] ? error : curl_easy_strerror(result)));
    }
    long httpStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
    if (httpStatus != 200) return fail("HTTP status " + std::to_string(httpStatus));
    // Stored before the status check, so lastBody() also shows a reply refused for its statusCode.
    // A transfer or HTTP failure leaves the previous body in place.
    m_lastBody = std::move(body);
    const std::string statusCode = replyStatusCode(m_lastBody);
    if (statusCode != "000000") return fail("statusCode \"" + statusCode + "\"");
    return true;
}

CurlGlobal::CurlGlobal() : m_ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

CurlGlobal::~CurlGlobal() {
    // Cleanup has to pair with a successful init, hence the flag.
    if (m_ok) curl_global_cleanup();
}

}  // namespace quilvo_bench
