/*
 * Draws random bytes from OpenSSL and turns them into hex or decimal text, from which
 * throwawayAccount() takes its token. A failed draw gives an empty string, which callers have to
 * test for.
 */
#include "ThrowawayAccount.h"

#include <openssl/rand.h>

#include <cstdio>
#include <vector>

namespace quilvo_sim {

const char kDemoSid[] = "SIMDEMO000000000000000000000001";
const char kDemoAppId[] = "SIMDEMOAPP000000000000000000001";

std::string randomHex(int bytes) {
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    if (RAND_bytes(raw.data(), bytes) != 1) return "";
    std::string hex;
    // Two hex digits and the terminating NUL that snprintf writes.
    char pair[3];
    for (unsigned char b : raw) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

std::string randomDigits(int count) {
    std::vector<unsigned char> raw(static_cast<size_t>(count));
    if (RAND_bytes(raw.data(), count) != 1) return "";
    std::string digits;
    // 250 is the largest multiple of 10 below 256: no digit is favoured.
    for (unsigned char b : raw) {
        // Redraws into the loop's own copy of the byte: 253 is drawn again, while 247 gives the
        // digit 7.
        while (b >= 250) {
            if (RAND_bytes(&b, 1) != 1) return "";
        }
        digits += static_cast<char>('0' + b % 10);
    }
    return digits;
}

std::optional<Account> throwawayAccount() {
    Account account;
    account.sid = kDemoSid;
    account.token = randomHex(16);
    if (account.token.empty()) return std::nullopt;
    return account;
}

}  // namespace quilvo_sim
