/*
 * Follows one reply through a growing buffer. complete() looks for the header end, reads the
 * framing once, then either compares the size with the announced length or feeds the chunk
 * decoder. It keeps offsets, not pointers, so the buffer may move between calls. framedEnd() and
 * allowsReuse() rest on what complete() last saw. Nothing is reset, so a new reply needs a new
 * scanner.
 */
#include "https/ReplyScanner.h"

#include <cstring>

namespace {

// The longest header end ("\r\n\r\n") less one byte may already have arrived.
constexpr std::size_t kHeaderEndOverlap = 3;

}  // namespace

bool TReplyScanner::complete(const char *buffer, std::size_t received) {
    if (m_bodyStart < 0) {
        m_bodyStart = http_text::findHeaderEnd(buffer, received, m_searchFrom);
        if (m_bodyStart < 0) {
            // Steps back so that a header end split between two reads is found: after 100 bytes
            // the next search starts at 97.
            m_searchFrom = received > kHeaderEndOverlap ? received - kHeaderEndOverlap : 0;
            return false;
        }
        m_framing = http_text::readFraming(buffer, static_cast<std::size_t>(m_bodyStart));
        m_fed = static_cast<std::size_t>(m_bodyStart);
    }
    if (m_framing.chunked) return chunkedBodyEnded(buffer, received);
    if (m_framing.contentLength == http_text::ReplyFraming::kNone) return false;
    // Any negative length other than kNone counts as an empty body, so the reply ends with its
    // header.
    const long long length = m_framing.contentLength < 0 ? 0 : m_framing.contentLength;
    return static_cast<long long>(received) >= m_bodyStart + length;
}

long long TReplyScanner::contentLength() const {
    if (m_framing.chunked || m_framing.contentLength == http_text::ReplyFraming::kNone) return -1;
    return m_framing.contentLength < 0 ? 0 : m_framing.contentLength;
}

bool TReplyScanner::chunkedBodyEnded(const char *buffer, std::size_t received) {
    // The decoder keeps its state between calls, so it gets just the bytes past m_fed; giving it a
    // byte twice would upset its count.
    if (received > m_fed) m_chunks.feed(buffer + m_fed, received - m_fed);
    m_fed = received;
    return m_chunks.state() != TChunkedDecoder::State::More;
}

long long TReplyScanner::framedEnd() const {
    if (m_bodyStart < 0) return -1;
    if (m_framing.chunked) {
        if (m_chunks.state() != TChunkedDecoder::State::Done) return -1;
        return m_bodyStart + static_cast<long long>(m_chunks.consumed());
    }
    const long long length = contentLength();
    return length < 0 ? -1 : m_bodyStart + length;
}

bool TReplyScanner::allowsReuse(const char *buffer) const {
    static constexpr char kVersion[] = "HTTP/1.1 ";
    return framedEnd() >= 0 && !m_framing.closes &&
           std::strncmp(buffer, kVersion, sizeof kVersion - 1) == 0;
}
