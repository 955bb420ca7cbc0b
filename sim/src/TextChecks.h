// Small checks on request texts, shared by the signature and body checks.
#pragma once

#include <cstddef>
#include <string>

namespace quilvo_sim {

// True for a text of ASCII digits only (and for the empty text).
bool allDigits(const std::string &text);

// True when the bytes are well-formed UTF-8: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string &text);

// The text, or its first `bytes` bytes (never splitting a UTF-8 sequence)
// followed by "…" when it is longer.
std::string boundedCopy(const std::string &text, std::size_t bytes);

}  // namespace quilvo_sim
