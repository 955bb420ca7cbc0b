/*
 * Encodes bytes as padded Base64, three input bytes to four characters, then the one or two left
 * over.
 */
#include "text/Base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

int base64Encode(char *out, const unsigned char *data, int len) {
    int o = 0;
    int i = 0;
    for (; i + 2 < len; i += 3) {
        out[o++] = kAlphabet[data[i] >> 2];
        out[o++] = kAlphabet[((data[i] & 3) << 4) | (data[i + 1] >> 4)];
        out[o++] = kAlphabet[((data[i + 1] & 15) << 2) | (data[i + 2] >> 6)];
        out[o++] = kAlphabet[data[i + 2] & 63];
    }
    // A single byte 77 gives indexes 19 and 16, so "TQ" and two padding signs.
    if (len - i == 1) {
        out[o++] = kAlphabet[data[i] >> 2];
        out[o++] = kAlphabet[(data[i] & 3) << 4];
        out[o++] = '=';
        out[o++] = '=';
    } else if (len - i == 2) {
        out[o++] = kAlphabet[data[i] >> 2];
        out[o++] = kAlphabet[((data[i] & 3) << 4) | (data[i + 1] >> 4)];
        out[o++] = kAlphabet[(data[i + 1] & 15) << 2];
        out[o++] = '=';
    }
    // The terminator is counted: 3 bytes return 5, an empty input returns 1.
    out[o++] = '\0';
    return o;
}
