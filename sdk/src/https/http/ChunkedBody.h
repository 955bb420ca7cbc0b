// The chunked transfer coding, decoded from bytes fed in any fragments.
// Pure: the receive loop feeds it to know when a reply has ended, the reply
// decoder feeds it the whole body.
#pragma once

#include <cstddef>
#include <string>

class TChunkedDecoder {
public:
    enum class State { More, Done, Malformed, TooLarge };

    // The most body bytes a reply may carry, as for any other reply.
    static constexpr std::size_t kBodyLimit = 1048575;

    // Decodes the next n bytes after those fed before. Once the state is not
    // More, further bytes are ignored (whatever follows the trailers is not
    // this reply's).
    State feed(const char *data, std::size_t n);

    State state() const { return m_state; }
    // Bytes taken up to and including the line that ended the trailers (all
    // fed bytes while More).
    std::size_t consumed() const { return m_consumed; }
    const std::string &body() const { return m_body; }

private:
    enum class Part { Size, Data, DataEnd, Trailer };

    std::size_t feedLine(const char *data, std::size_t n);
    std::size_t feedData(const char *data, std::size_t n);
    void feedDataEnd(char c);
    void endSizeLine();
    void endTrailerLine();

    State m_state = State::More;
    Part m_part = Part::Size;
    std::string m_line;  // the size or trailer line read so far
    std::size_t m_consumed = 0;
    std::size_t m_left = 0;  // bytes of the current chunk still to come
    bool m_sawCr = false;    // after a chunk's data: its CR has arrived
    std::string m_body;
};
