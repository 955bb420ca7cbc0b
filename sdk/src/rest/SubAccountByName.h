// Create and query-by-name send the same body and read the same reply; they
// differ in their name, path and the form the friendly name travels in.
// TRestClient::runSubAccountByName runs either.
#pragma once

#include "QuilvoRestSDK.h"

enum class NameOnTheWire { Utf8, AsGiven };

// The argument checks, with the operation's own method name in the lines.
int checkSubAccountByName(const char *method, const SubAccountResult *outData, const char *appId,
                          const char *friendlyName);
