#pragma once

// RFC 4648 Base64 of len bytes, no line breaks. out must hold
// 4 * ceil(len / 3) + 1 bytes. Returns the bytes written, terminator included.
int base64Encode(char *out, const unsigned char *data, int len);
