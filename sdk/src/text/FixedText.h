// Every text the library keeps or returns lives in a fixed-width field.
#pragma once

#include <cstddef>

// Clears the field, then copies at most width - 1 bytes of src (none when
// src is null), so the field always ends with a zero byte.
void copyField(char *field, std::size_t width, const char *src);

template <std::size_t N>
void copyField(char (&field)[N], const char *src) {
    copyField(field, N, src);
}
