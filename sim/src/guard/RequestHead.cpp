/*
 * Collects a request's head under the idle, time and size limits before httplib parses it.
 * readRequestHead appends chunks to one buffer, HeadScan looks for the blank line, and a complete
 * head goes back to the stream together with any bytes that followed it. A head that is too large
 * is not put back; the caller then answers with refuseHead and gives up the connection.
 */
#include "RequestHead.h"

#include <cstring>

namespace quilvo_sim {
namespace {

constexpr size_t kLongestShownTarget = 8 * 1024;
constexpr size_t kDrainBytes = 1 << 20;
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr char kTooLarge[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
    "Connection: close\r\n\r\n";

Deadline after(std::chrono::milliseconds span) { return std::chrono::steady_clock::now() + span; }

// The head's lines so far: where the blank line ends it, if it came.
class HeadScan {
public:
    explicit HeadScan(const ConnectionLimits &limits) : m_limits(limits) {}

    void scan(const std::string &bytes) {
        // m_scanned survives between calls, so the growing buffer is passed whole but each byte is
        // examined once.
        for (; m_scanned < bytes.size() && !m_end && !m_tooLarge; ++m_scanned) {
            if (bytes[m_scanned] == '\n') endLine(bytes);
        }
        // Checked only while the head is open, since the buffer may also hold the start of a body.
        if (!m_end && bytes.size() > m_limits.headBytes) m_tooLarge = true;
    }
    bool complete() const { return m_end; }
    bool tooLarge() const { return m_tooLarge; }

private:
    void endLine(const std::string &bytes) {
        size_t length = m_scanned - m_lineStart;
        if (length > 0 && bytes[m_scanned - 1] == '\r') --length;
        // An empty first line counts as a line and does not end the head.
        if (length == 0 && m_lines > 0) {
            // The extra one is the request line: with headerCount 100, 101 lines pass and the
            // 102nd is too many.
            m_end = true;
        } else if (++m_lines > m_limits.headerCount + 1) {
            m_tooLarge = true;
        }
        m_lineStart = m_scanned + 1;
    }

    const ConnectionLimits &m_limits;
    size_t m_scanned = 0, m_lineStart = 0, m_lines = 0;
    bool m_end = false, m_tooLarge = false;
};

void readRequestLine(const std::string &bytes, RequestHead &head) {
    std::string line = bytes.substr(0, bytes.find_first_of("\r\n"));
    size_t space = line.find(' ');
    head.method = line.substr(0, std::min(space, size_t(16)));
    if (space == std::string::npos) return;
    size_t end = line.find(' ', space + 1);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, giving a length of 2. Without a second space
    // the length is huge, and the cap or the line's end limits it.
    head.target = line.substr(space + 1, std::min(end - space - 1, kLongestShownTarget));
}

}  // namespace

RequestHead readRequestHead(ConnectionStream &stream, const ConnectionLimits &limits) {
    RequestHead head;
    if (!stream.waitReadable(after(limits.idle))) return head;
    stream.setReadDeadline(after(limits.head));
    std::string bytes;
    HeadScan scan(limits);
    // Less than one chunk can be left over after a head, so the next head's first read takes all
    // of it and unread can replace the buffer without losing bytes. Keep one size for every read
    // here.
    char chunk[4096];
    while (!scan.complete() && !scan.tooLarge()) {
        ssize_t n = stream.read(chunk, sizeof chunk);
        // The outcome is still kGone here, so a close, an error and a missed deadline all end the
        // connection without a reply.
        if (n <= 0) return head;
        bytes.append(chunk, static_cast<size_t>(n));
        scan.scan(bytes);
    }
    readRequestLine(bytes, head);
    head.outcome = scan.complete() ? HeadOutcome::kReady : HeadOutcome::kTooLarge;
    if (head.outcome == HeadOutcome::kReady) stream.unread(std::move(bytes));
    return head;
}

void refuseHead(ConnectionStream &stream) {
    const char *left = kTooLarge;
    size_t size = std::strlen(kTooLarge);
    while (size > 0) {
        ssize_t n = stream.write(left, size);
        if (n <= 0) return;
        left += n;
        size -= static_cast<size_t>(n);
    }
    // Only the sending side ends, so the loop below can still read what the client sends.
    stream.io().closeWriting();
    stream.setReadDeadline(
        after(std::chrono::duration_cast<std::chrono::milliseconds>(kDrainTime)));
    char chunk[4096];
    // Ends at the client's close, after a second, or at 1 MiB, so a client that keeps sending
    // cannot hold the thread.
    for (size_t dropped = 0; dropped < kDrainBytes;) {
        ssize_t n = stream.read(chunk, sizeof chunk);
        if (n <= 0) return;
        dropped += static_cast<size_t>(n);
    }
}

}  // namespace quilvo_sim
