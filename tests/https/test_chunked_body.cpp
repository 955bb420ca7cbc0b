/*
 * Runs a table of byte sequences through the chunked-body decoder and compares the state it ends
 * in and the body it gathered. The body is checked for failing rows too, because what was decoded
 * before the fault stays available. Each sequence goes to a new decoder in one feed and, if short
 * enough, to another one byte at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "https/http/ChunkedBody.h"

namespace {

using State = TChunkedDecoder::State;

// Names make a failed comparison readable; "?" covers a value outside the enumeration.
const char *stateName(State state) {
    switch (state) {
        case State::More:
            return "More";
        case State::Done:
            return "Done";
        case State::Malformed:
            return "Malformed";
        case State::TooLarge:
            return "TooLarge";
    }
    return "?";
}

struct ChunkCase {
    const char *name;
    std::string bytes;
    State state;
    std::string body;
};

// Sizes are hexadecimal, so 1F announces 31 bytes. The cap is 0xfffff, or 1048575 bytes: "100000"
// is one more and is refused at its size line, while the last row fills the cap exactly and fails
// on one further byte.
std::vector<ChunkCase> chunkCases() {
    return {
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", State::Done, "hello"},
        {"many chunks", "3\r\nabc\r\n2\r\nde\r\n1\r\nf\r\n0\r\n\r\n", State::Done, "abcdef"},
        {"hex in both cases", "a\r\n0123456789\r\n1F\r\n" + std::string(31, 'x') + "\r\n0\r\n\r\n",
         State::Done, "0123456789" + std::string(31, 'x')},
        {"extensions", "5;name=value\r\nhello\r\n3 ; a=\"b;c\"\r\nabc\r\n0;last\r\n\r\n",
         State::Done, "helloabc"},
        {"trailers", "2\r\nok\r\n0\r\nX-Checksum: 1\r\nX-Other:2\r\n\r\n", State::Done, "ok"},
        {"bare line feeds", "2\nok\n0\nX-T: 1\n\n", State::Done, "ok"},
        {"zero-size body", "0\r\n\r\n", State::Done, ""},
        {"what follows the end is not read", "1\r\na\r\n0\r\n\r\nGARBAGE", State::Done, "a"},
        {"cut in the data", "5\r\nhel", State::More, "hel"},
        {"no last chunk", "2\r\nok\r\n", State::More, "ok"},
        {"trailers not ended", "0\r\nX-T: 1\r\n", State::More, ""},
        {"no size", "\r\nabc\r\n0\r\n\r\n", State::Malformed, ""},
        {"not hex", "g\r\n", State::Malformed, ""},
        {"blank before the size", " 5\r\nhello\r\n", State::Malformed, ""},
        {"junk after the size", "5x\r\nhello\r\n", State::Malformed, ""},
        {"negative size", "-1\r\n", State::Malformed, ""},
        {"too many digits", "000000001\r\n", State::Malformed, ""},
        {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n", State::Malformed, "ab"},
        {"a chunk past the cap", "100000\r\n", State::TooLarge, ""},
        {"chunks that add up past the cap",
         "fffff\r\n" + std::string(0xfffff, 'c') + "\r\n1\r\nx\r\n0\r\n\r\n", State::TooLarge,
         std::string(0xfffff, 'c')},
    };
}

// Whole, and one byte per feed: where the reads split must never matter.
TEST(ChunkedDecoder, DecodesFedWholeOrByteByByte) {
    for (const ChunkCase &c : chunkCases()) {
        TChunkedDecoder whole;
        EXPECT_STREQ(stateName(c.state), stateName(whole.feed(c.bytes.data(), c.bytes.size())))
            << c.name;
        EXPECT_EQ(c.body, whole.body()) << c.name;
        // Leaves out the row of over a million bytes.
        if (c.bytes.size() > 4096) continue;
        TChunkedDecoder split;
        // Feeding continues after the end or a fault, so a final state must withstand later bytes,
        // as with GARBAGE.
        for (char byte : c.bytes) split.feed(&byte, 1);
        EXPECT_STREQ(stateName(c.state), stateName(split.state())) << c.name << ", byte by byte";
        EXPECT_EQ(c.body, split.body()) << c.name << ", byte by byte";
    }
}

}  // namespace
