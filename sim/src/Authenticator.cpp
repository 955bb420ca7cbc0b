/*
 * Decides whether a request carries the right signature for an account and is recent.
 * authenticate() recovers the timestamp from the Authorization value, recomputes the MD5 signature
 * over sid, token and that timestamp, and turns the timestamp into a time to compare with now. The
 * first check to fail decides the status, and nothing is kept between calls.
 */
#include "Authenticator.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "TextChecks.h"

namespace quilvo_sim {
namespace {

constexpr size_t kTimestampDigits = 14;

std::string md5UpperHex(const std::string &text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string base64(const std::string &text) {
    // Each started group of 3 bytes takes 4 characters, and EVP_EncodeBlock also writes a closing
    // zero byte: 5 bytes need 8 + 1, and the resize then drops the extra one.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

// Decoded "<sid>:<ts>" must re-encode to exactly what was sent, so padding
// errors or stray bytes fail as well as a wrong account.
std::optional<std::string> timestampFromAuthorization(const std::string &authorization,
                                                      const std::string &sid) {
    std::string decoded((authorization.size() / 4 + 1) * 3, '\0');
    // The returned length includes bytes for the padding: "ab:1" is sent as 8 characters and comes
    // back as 6 bytes, two of them zero.
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(decoded.data()),
                                 reinterpret_cast<const unsigned char *>(authorization.data()),
                                 static_cast<int>(authorization.size()));
    if (length < 0) return std::nullopt;
    decoded.resize(static_cast<size_t>(length));
    std::string prefix = sid + ":";
    if (decoded.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string timestamp = decoded.substr(prefix.size());
    // EVP_DecodeBlock keeps the zero bytes that padding stands for.
    while (!timestamp.empty() && timestamp.back() == '\0') timestamp.pop_back();
    if (base64(prefix + timestamp) != authorization) return std::nullopt;
    return timestamp;
}

// Relies on the caller having checked length and digits, so atoi meets neither stray text nor a
// short field.
int field(const std::string &text, size_t pos, size_t len) {
    return std::atoi(text.substr(pos, len).c_str());
}

}  // namespace

std::optional<std::time_t> parseLocalTimestamp(const std::string &timestamp) {
    if (timestamp.size() != kTimestampDigits || !allDigits(timestamp)) return std::nullopt;
    std::tm wanted{};
    // tm counts years from 1900 and months from 0, so "20240315" becomes year 124, month 2, day
    // 15.
    wanted.tm_year = field(timestamp, 0, 4) - 1900;
    wanted.tm_mon = field(timestamp, 4, 2) - 1;
    wanted.tm_mday = field(timestamp, 6, 2);
    wanted.tm_hour = field(timestamp, 8, 2);
    wanted.tm_min = field(timestamp, 10, 2);
    wanted.tm_sec = field(timestamp, 12, 2);
    // -1 leaves it to mktime to find out whether daylight saving time applies, which is why
    // tm_isdst is not compared below.
    wanted.tm_isdst = -1;
    std::tm normalised = wanted;
    std::time_t when = std::mktime(&normalised);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    // mktime quietly rolls 30 February into March; a real time survives intact.
    bool same = normalised.tm_year == wanted.tm_year && normalised.tm_mon == wanted.tm_mon &&
                normalised.tm_mday == wanted.tm_mday && normalised.tm_hour == wanted.tm_hour &&
                normalised.tm_min == wanted.tm_min && normalised.tm_sec == wanted.tm_sec;
    if (!same) return std::nullopt;
    return when;
}

SimStatus authenticate(const Account &account, const Credentials &credentials, int windowSeconds,
                       std::time_t now) {
    if (credentials.sig == nullptr || credentials.sig->empty()) return SimStatus::kMissingSig;
    if (credentials.authorization == nullptr) return SimStatus::kBadAuthorization;
    std::optional<std::string> timestamp =
        timestampFromAuthorization(*credentials.authorization, account.sid);
    if (!timestamp) return SimStatus::kBadAuthorization;
    // This comes before the timestamp is parsed, so a correctly signed but malformed one yields
    // kBadTimestamp, not kSigMismatch.
    if (*credentials.sig != md5UpperHex(account.sid + account.token + *timestamp)) {
        return SimStatus::kSigMismatch;
    }
    std::optional<std::time_t> when = parseLocalTimestamp(*timestamp);
    if (!when) return SimStatus::kBadTimestamp;
    double skew = std::difftime(*when, now);
    // Both edges count as inside: with a window of 300, a skew of 300 or -300 passes and 301 is
    // stale.
    if (skew > windowSeconds || skew < -windowSeconds) return SimStatus::kStaleTimestamp;
    return SimStatus::kOk;
}

}  // namespace quilvo_sim
