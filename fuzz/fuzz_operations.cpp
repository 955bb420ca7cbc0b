// The nine exported operations with a reply from the fuzzer: every text of
// the record ends within its width, the list writes only its `offset`
// entries, and an argument error leaves the record as it was. The caller's
// texts come from the fuzzer too; whatever they hold, the body parses.
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "FuzzInput.h"
#include "QuilvoRestSDK.h"
#include "support/OperationProbe.h"

namespace {

using testing_support::ProbeArguments;

// A request that went out carries a body that parses, whatever the caller's
// texts held, as long as XML can carry their bytes.
void requireParsingBody(const ProbeArguments &a) {
    const std::string &request = fake_transport::lastRequest();
    const std::size_t blank = request.find("\r\n\r\n");
    if (request.empty() || blank == std::string::npos || request.size() == blank + 4) return;
    for (const std::string &t : a.texts) {
        for (unsigned char c : t) {
            if (c < 0x20 && c != '\t' && c != '\n') return;
        }
    }
    tinyxml2::XMLDocument doc;
    const std::string body = request.substr(blank + 4);
    if (doc.Parse(body.c_str(), body.size()) != tinyxml2::XML_SUCCESS) std::abort();
}

std::string wrapped(const std::string &body, bool chunked) {
    if (!chunked) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + body +
           "\r\n0\r\n\r\n";
}

// Log lines go to /dev/null through links named like the log files, so a
// long run fills no disk; the directory goes when the fuzzer exits. The
// library's log names are relative, libFuzzer's corpus paths may be too: the
// current directory is the log directory only while an operation runs.
std::filesystem::path g_logDir;
std::filesystem::path g_startDir;

class InLogDir {
public:
    InLogDir() { std::filesystem::current_path(g_logDir); }
    ~InLogDir() { std::filesystem::current_path(g_startDir); }
    InLogDir(const InLogDir &) = delete;
    InLogDir &operator=(const InLogDir &) = delete;
};

void removeLogDir() {
    std::error_code ignored;
    std::filesystem::remove_all(g_logDir, ignored);
}

void logToNowhere() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-ops-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_logDir = pattern;
    for (int i = 1; i <= 4096; ++i) {
        std::error_code ignored;
        std::filesystem::create_symlink(
            "/dev/null", g_logDir / ("QuilvoRestSDK_" + std::to_string(i) + ".log"), ignored);
    }
    g_startDir = std::filesystem::current_path();
    std::atexit(removeLogDir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    logToNowhere();
    InLogDir inLogDir;
    if (init("https://127.0.0.1", 8883) != 0 || setAccount("AC1", "fuzz-token") != 0 ||
        setAppId("app1") != 0) {
        std::abort();
    }
    return 0;
}

// Pieces cut at \x01: control bytes, the reply, then the caller's texts.
// Control: the operation; the list's offset; bit 0 wraps the reply as a 200
// body, bit 1 chunked, bit 2 a UTF-8 host, bit 3 a failed exchange, bit 4 no
// list array.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto pieces = fuzz::pieces(data, size);
    const std::string &control = pieces[0];
    const auto byte = [&](std::size_t i) {
        return i < control.size() ? static_cast<unsigned char>(control[i]) : 0;
    };
    const int which = byte(0) % testing_support::kOperationCount;
    const unsigned flags = byte(2);
    const std::string reply = pieces.size() > 1 ? pieces[1] : "";
    ProbeArguments arguments;
    for (std::size_t i = 2; i < pieces.size(); ++i)
        arguments.texts.push_back(fuzz::cText(pieces[i]));
    arguments.offset = byte(1) % 14 - 2;
    arguments.withArray = (flags & 16) == 0;

    setCodePage((flags & 4) != 0 ? "UTF-8" : "CP936");
    fake_transport::setReply((flags & 1) != 0 ? wrapped(reply, (flags & 2) != 0) : reply,
                             (flags & 8) != 0);
    fake_transport::clearLastRequest();
    InLogDir inLogDir;
    if (!testing_support::probeOperation(which, arguments).fault.empty()) std::abort();
    requireParsingBody(arguments);
    return 0;
}
