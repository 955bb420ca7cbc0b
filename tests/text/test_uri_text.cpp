/*
 * Compares percentEncodeSegment's output with fixed texts, among them separators, line breaks,
 * UTF-8 bytes and null.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/UriText.h"

namespace {

TEST(PercentEncodeSegment, KeepsUnreservedAndEncodesEveryOtherByte) {
    // The input is taken as raw text: "%41" is not seen as an escape, so its % becomes %25.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AC1a2b3c-._~Z9", "AC1a2b3c-._~Z9"},
        {"a/b", "a%2Fb"},
        {"a?sig=x#f", "a%3Fsig%3Dx%23f"},
        {"a b", "a%20b"},
        {"a\r\nHost: x", "a%0D%0AHost%3A%20x"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"},
        {"%41", "%2541"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(expected, percentEncodeSegment(text.c_str())) << text;
    }
    EXPECT_EQ("", percentEncodeSegment(nullptr));
}

}  // namespace
