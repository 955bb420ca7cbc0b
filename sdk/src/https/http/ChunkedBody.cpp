#include "https/http/ChunkedBody.h"

#include <cstring>
#include <string_view>

#include "https/http/HeaderText.h"

namespace {

// No size line or trailer line of a sound server comes near this.
constexpr std::size_t kLineLimit = 10240;
// More hex digits than this would overflow any size the cap allows.
constexpr std::size_t kMaxSizeDigits = 8;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The size of "1a; name=value" or "1a"; -1 when the line is not one.
long long chunkSize(std::string_view line) {
    std::size_t digits = 0;
    long long size = 0;
    while (digits < line.size() && hexValue(line[digits]) >= 0) {
        if (++digits > kMaxSizeDigits) return -1;
        size = size * 16 + hexValue(line[digits - 1]);
    }
    if (digits == 0) return -1;
    std::size_t at = digits;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at < line.size() && line[at] != ';') return -1;
    return size;
}

}  // namespace

TChunkedDecoder::State TChunkedDecoder::feed(const char *data, std::size_t n) {
    std::size_t used = 0;
    while (used < n && m_state == State::More) {
        const char *at = data + used;
        const std::size_t left = n - used;
        switch (m_part) {
            case Part::Size:
            case Part::Trailer:
                used += feedLine(at, left);
                break;
            case Part::Data:
                used += feedData(at, left);
                break;
            case Part::DataEnd:
                feedDataEnd(*at);
                ++used;
                break;
        }
    }
    m_consumed += used;
    return m_state;
}

std::size_t TChunkedDecoder::feedLine(const char *data, std::size_t n) {
    const void *lf = std::memchr(data, '\n', n);
    const std::size_t take =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char *>(lf) - data) : n;
    if (m_line.size() + take > kLineLimit) {
        m_state = State::Malformed;
        return n;
    }
    m_line.append(data, take);
    if (lf == nullptr) return n;
    if (m_part == Part::Size) {
        endSizeLine();
    } else {
        endTrailerLine();
    }
    m_line.clear();
    return take + 1;
}

void TChunkedDecoder::endSizeLine() {
    const long long size = chunkSize(http_text::withoutCr(m_line.data(), m_line.size()));
    if (size < 0) {
        m_state = State::Malformed;
    } else if (static_cast<unsigned long long>(size) > kBodyLimit - m_body.size()) {
        m_state = State::TooLarge;
    } else if (size == 0) {
        m_part = Part::Trailer;
    } else {
        m_left = static_cast<std::size_t>(size);
        m_part = Part::Data;
    }
}

// Trailer fields are read past, not kept; the empty line ends the reply.
void TChunkedDecoder::endTrailerLine() {
    if (http_text::withoutCr(m_line.data(), m_line.size()).empty()) m_state = State::Done;
}

std::size_t TChunkedDecoder::feedData(const char *data, std::size_t n) {
    const std::size_t take = n < m_left ? n : m_left;
    m_body.append(data, take);
    m_left -= take;
    if (m_left == 0) {
        m_part = Part::DataEnd;
        m_sawCr = false;
    }
    return take;
}

// A chunk's data ends in CR LF, or in a bare LF like any line.
void TChunkedDecoder::feedDataEnd(char c) {
    if (c == '\n') {
        m_part = Part::Size;
    } else if (c == '\r' && !m_sawCr) {
        m_sawCr = true;
    } else {
        m_state = State::Malformed;
    }
}
