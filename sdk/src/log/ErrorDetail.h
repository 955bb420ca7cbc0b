// Why the calling thread's last call did not succeed, in words a host can
// show: kept per thread, whatever the log level.
#pragma once

#include <string>

// Empties the text; every call that returns a code starts with it.
void clearErrorDetail();
// Replaces the text (in the host code page), cut to 1023 bytes.
void setErrorDetail(const std::string &text);
// Sets it only when nothing more precise was said during the call.
void setErrorDetailIfEmpty(const std::string &text);
// Valid until the thread's next call that clears or sets it; never null.
const char *errorDetailText();
