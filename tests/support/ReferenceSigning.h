// The request signature computed with OpenSSL directly, so the library's
// signing and the simulator's checks are each tested against an
// independent implementation.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace testing_support {

inline std::string localTimestamp(long offsetSeconds) {
    std::time_t when = std::time(nullptr) + offsetSeconds;
    // std::localtime serves every system; the tests read it from one thread.
    const std::tm local = *std::localtime(&when);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

inline std::string md5UpperHex(const std::string &text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    EVP_Q_digest(nullptr, "MD5", nullptr, text.data(), text.size(), digest, &length);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

inline std::string base64(const std::string &text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace testing_support
