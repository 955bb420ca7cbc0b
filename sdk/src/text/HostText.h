// The library's own non-ASCII texts are written in the source as UTF-8;
// hosts receive them in their code page.
#pragma once

#include <string>

// The UTF-8 text utf8 in the host code page (unchanged when it cannot be
// converted).
std::string hostText(const char *utf8);
