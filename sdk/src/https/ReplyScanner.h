// Decides, from the bytes received so far, whether a reply is complete.
// Pure: the connection client feeds it, tests feed it fragments.
#pragma once

#include <cstddef>

#include "https/http/ChunkedBody.h"
#include "https/http/HeaderText.h"

class TReplyScanner {
public:
    // buffer holds every byte received so far (received of them); call after
    // each read. True once the header block and then either the chunked body
    // up to its trailers or Content-Length body bytes have arrived, and also
    // once a chunked body proves malformed or too large (reading on cannot
    // mend it). A reply with neither is never complete here: it ends when the
    // server closes.
    bool complete(const char *buffer, std::size_t received);

    // -1 until a Content-Length header was read (and for a chunked reply).
    long long contentLength() const;
    bool chunked() const { return m_framing.chunked; }

    // The offset just past the reply once complete() found its framed end
    // (Content-Length or last chunk and trailers); -1 otherwise: not yet
    // complete, no length, or a chunked body that proved malformed.
    long long framedEnd() const;
    // The reply lets the connection carry another request: an HTTP/1.1
    // status line, a framed end and no "Connection: close".
    bool allowsReuse(const char *buffer) const;
    // The header block arrived and frames no body: the reply ends when the
    // server closes.
    bool endsAtClose() const {
        return m_bodyStart >= 0 && !m_framing.chunked &&
               m_framing.contentLength == http_text::ReplyFraming::kNone;
    }

private:
    bool chunkedBodyEnded(const char *buffer, std::size_t received);

    http_text::ReplyFraming m_framing;
    long m_bodyStart = -1;
    std::size_t m_searchFrom = 0;  // where the header end is looked for next
    std::size_t m_fed = 0;         // bytes already given to the chunk decoder
    TChunkedDecoder m_chunks;
};
