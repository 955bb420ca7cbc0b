// Request signing: the URL signature and the Authorization value.
#pragma once

#include "text/Base64.h"

inline constexpr int kSigSize = 33;
inline constexpr int kAuthSize = 100;
inline constexpr int kTimestampSize = 15;

// sig (33 bytes) receives the upper-case hex MD5 of account, accountpwd and
// the local-time timestamp joined; auth (100 bytes) the Base64 of
// "account:timestamp". Returns 0, or 171300 when an argument is missing or
// empty.
int Md5AndBase64(const char *account, const char *accountpwd, char *sig, char *auth);

// The same with a given 14-digit timestamp.
int signWithTimestamp(const char *account, const char *accountpwd, const char *timestamp, char *sig,
                      char *auth);

// The local time as 14 digits, YYYYMMDDhhmmss, into at least 15 bytes.
void getTimestamp(char *out);

