// Splits a fuzzer's bytes into the pieces a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The bytes cut at every separator byte; the pieces never hold it.
inline std::vector<std::string> pieces(const std::uint8_t *data, std::size_t size,
                                       char separator = '\x01') {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<char>(data[i]) == separator) {
            out.emplace_back();
        } else {
            out.back().push_back(static_cast<char>(data[i]));
        }
    }
    return out;
}

// A piece as a C string: up to its first zero byte, like a caller's text.
inline std::string cText(const std::string &piece) { return std::string(piece.c_str()); }

}  // namespace fuzz
