/*
 * Loads the secret that unlocks changes and checks a presented one against it. When a file is
 * named it is the sole source: a bad one is an error, not a reason to turn to the environment.
 */
#include "ConsoleToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>

namespace quilvo_sim {
namespace {

// Drops the \r that getline leaves on a line ending in CRLF, and trailing blanks. Leading blanks
// stay part of the token.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

// Equal-length digests, so the comparison tells nothing of the length either.
std::string digest(const std::string &text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t length = 0;
    EVP_Q_digest(nullptr, "SHA256", nullptr, text.data(), text.size(), out, &length);
    return std::string(reinterpret_cast<char *>(out), length);
}

}  // namespace

const char kConsoleTokenVariable[] = "QUILVO_SIM_CONSOLE_TOKEN";
const char kConsoleTokenHeader[] = "X-Console-Token";

std::optional<std::string> readConsoleToken(const std::string &file, std::string &why) {
    if (file.empty()) {
        const char *value = std::getenv(kConsoleTokenVariable);
        return std::string(value != nullptr ? value : "");
    }
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || trimmed(line).empty()) {
        why = "--console-token-file " + file + " holds no token";
        return std::nullopt;
    }
    return trimmed(line);
}

bool tokensMatch(const std::string &expected, const std::string &given) {
    // With no token configured nothing matches, not even an empty given token.
    if (expected.empty()) return false;
    std::string a = digest(expected), b = digest(given);
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quilvo_sim
