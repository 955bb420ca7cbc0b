#include "rest/Signing.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "QuilvoRestSDK.h"
#include "log/Log.h"
#include "platform/LocalClock.h"
#include "text/Digits.h"
#include "text/HostText.h"

namespace {


constexpr int kMd5Bytes = 16;

// Upper-case hex and a terminator; a printf per byte cost more than the digest.
void hexDigest(const unsigned char *digest, char *sig) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < kMd5Bytes; ++i) {
        sig[2 * i] = kHex[digest[i] >> 4];
        sig[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    sig[2 * kMd5Bytes] = '\0';
}

// Fetched once per process: the implicit fetch behind EVP_md5() looks the
// algorithm up in the provider tables on every digest. Never freed; a
// digest may still run on a host thread while the process exits.
const EVP_MD *md5() {
    static const EVP_MD *const fetched = [] {
        const EVP_MD *md = EVP_MD_fetch(nullptr, "MD5", nullptr);
        return md != nullptr ? md : EVP_md5();
    }();
    return fetched;
}

// The texts joined, cut to size - 1 bytes as snprintf would.
void joinInto(char *out, std::size_t size, std::initializer_list<const char *> parts) {
    std::size_t at = 0;
    for (const char *part : parts) {
        for (; *part != '\0' && at + 1 < size; ++part) out[at++] = *part;
    }
    out[at] = '\0';
}

}  // namespace

void getTimestamp(char *out) {
    std::tm now = platform::localNow();
    std::string text;
    text.reserve(32);
    appendPadded(text, now.tm_year + 1900, 4);
    for (const int part : {now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec}) {
        appendPadded(text, part, 2);
    }
    text.resize(kTimestampSize - 1, '\0');
    std::memcpy(out, text.data(), kTimestampSize - 1);
    out[kTimestampSize - 1] = '\0';
}

int signWithTimestamp(const char *account, const char *accountpwd, const char *timestamp, char *sig,
                      char *auth) {
    // Account values are at most 32 characters, so both texts fit.
    char sigStr[100];
    joinInto(sigStr, sizeof sigStr, {account, accountpwd, timestamp});
    // The one-shot digest; OpenSSL 3 deprecates the MD5() shorthand for it.
    unsigned char md[EVP_MAX_MD_SIZE];
    EVP_Digest(sigStr, std::strlen(sigStr), md, nullptr, md5(), nullptr);
    hexDigest(md, sig);

    char authStr[100];
    joinInto(authStr, sizeof authStr, {account, ":", timestamp});
    base64Encode(auth, reinterpret_cast<const unsigned char *>(authStr),
                 static_cast<int>(std::strlen(authStr)));
    return 0;
}

int Md5AndBase64(const char *account, const char *accountpwd, char *sig, char *auth) {
    if (account == nullptr || accountpwd == nullptr || sig == nullptr || auth == nullptr) {
        return QUILVO_ERR_NULL;
    }
    if (*account == '\0' || *accountpwd == '\0') {
        QX_LOG(3, kTagRest,
               hostText("TRestClient::Md5AndBase64, 账号为空 account=%s,accountpwd=").c_str(),
               account);
        return QUILVO_ERR_NULL;
    }
    char dateStr[kTimestampSize];
    getTimestamp(dateStr);
    return signWithTimestamp(account, accountpwd, dateStr, sig, auth);
}
