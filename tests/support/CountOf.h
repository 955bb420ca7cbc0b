// How often a text holds a piece, the occurrences not overlapping.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

inline std::size_t countOf(const std::string &text, const std::string &needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

}  // namespace testing_support
