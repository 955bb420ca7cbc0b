// Replies as a server may send them, cut into reads anywhere: the receive
// loop's view and the decoder's never disagree, and a chunked body decodes
// the same however it was cut.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "https/ReplyScanner.h"
#include "https/http/THttpResponse.h"
#include "https/http/ChunkedBody.h"
#include "https/http/HeaderText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto reads = fuzz::pieces(data, size);
    std::string received;
    TReplyScanner scanner;
    bool complete = false;
    for (const std::string &read : reads) {
        received += read;
        if (scanner.complete(received.data(), received.size())) {
            complete = true;
            break;
        }
    }

    THttpResponse response;
    const int result = response.decode(received.c_str(), static_cast<int>(received.size()));
    if (!scanner.chunked() || !complete) return 0;

    const long bodyStart = http_text::findHeaderEnd(received.data(), received.size(), 0);
    TChunkedDecoder whole;
    whole.feed(received.data() + bodyStart, received.size() - static_cast<std::size_t>(bodyStart));
    TChunkedDecoder split;
    for (std::size_t i = static_cast<std::size_t>(bodyStart); i < received.size(); ++i) {
        split.feed(&received[i], 1);
    }
    if (whole.state() != split.state() || whole.body() != split.body()) std::abort();
    if (whole.body().size() > TChunkedDecoder::kBodyLimit) std::abort();
    const bool decoded = whole.state() == TChunkedDecoder::State::Done;
    if (decoded && bodyStart <= 10240 && result == THttpResponse::kDecodeBadBody) std::abort();
    if (!decoded && result == THttpResponse::kDecodeOk) std::abort();
    return 0;
}
