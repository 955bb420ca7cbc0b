/*
 * Checks that copyField cuts a text to fit an 8-byte field, leaves null as empty and zeroes the
 * rest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/FixedText.h"

namespace {

TEST(FixedText, CopiesAtMostWidthLessOneAndAlwaysTerminates) {
    struct Case {
        const char *src;
        std::string expected;
    } cases[] = {{"", ""},
                 {"abc", "abc"},
                 {"12345678", "1234567"},
                 {"123456789012", "1234567"},
                 {nullptr, ""}};
    for (const auto &c : cases) {
        char field[8];
        // Filled with 'x' so that a byte copyField leaves alone shows up: for "abc", bytes 3 to 7
        // must all have become 0.
        std::memset(field, 'x', sizeof field);
        copyField(field, c.src);
        EXPECT_EQ(c.expected, field) << (c.src ? c.src : "null");
        for (size_t i = c.expected.size(); i < sizeof field; ++i) {
            EXPECT_EQ('\0', field[i]) << "byte " << i << " not cleared";
        }
    }
}

}  // namespace
