/*
 * Zeroes a field's whole width before copying, so no older bytes survive in it.
 */
#include "text/FixedText.h"

#include <cstring>

void copyField(char *field, std::size_t width, const char *src) {
    if (field == nullptr || width == 0) return;
    std::memset(field, 0, width);
    if (src == nullptr) return;
    std::memcpy(field, src, strnlen(src, width - 1));
}
