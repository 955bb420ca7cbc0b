/*
 * Computes the signature values of a request with OpenSSL's MD5 and Base64 routines. signRequest
 * puts the one timestamp it is given into both values, so they agree on the time.
 */
#include "SignedRequest.h"

#include <openssl/evp.h>

#include <ctime>

namespace quilvo_bench {
namespace {

std::string upperHexMd5(const std::string &text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest shows up as an empty signature, not as an error.
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) return "";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xA7 becomes "A7".
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 0x0F]);
    }
    return hex;
}

std::string base64Of(const std::string &text) {
    // EVP_EncodeBlock writes a terminating zero after the 4-byte groups.
    std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
    // Five bytes need 4 * ((5 + 2) / 3) = 8 characters plus the zero; the resize below drops that
    // zero.
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()),
                                       reinterpret_cast<const unsigned char *>(text.data()),
                                       static_cast<int>(text.size()));
    encoded.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return encoded;
}

}  // namespace

std::string localTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Fourteen digits and the terminating zero take 15 of the 16 bytes.
    char text[16];
    const size_t length = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text, length);
}

Signature signRequest(const std::string &sid, const std::string &token,
                      const std::string &timestamp) {
    return {upperHexMd5(sid + token + timestamp), base64Of(sid + ":" + timestamp)};
}

}  // namespace quilvo_bench
