// The library's own non-ASCII texts are written in the source as UTF-8;
// hosts receive them in their code page. Caller texts bound for a request
// go the other way, whole, whatever their length.
#pragma once

#include <string>

// The UTF-8 text utf8 in the host code page (unchanged when it cannot be
// converted).
std::string hostText(const char *utf8);

// The host-code-page text `host` in UTF-8, whole; empty for a null or empty
// text.
std::string utf8FromHost(const char *host);
