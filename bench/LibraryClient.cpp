#include "LibraryClient.h"

#include "QuilvoRestSDK.h"

namespace quilvo_bench {
namespace {

std::string refusal(const char *function, int code) {
    return std::string(function) + " returned " + std::to_string(code);
}

}  // namespace

LibraryClient::~LibraryClient() {
    if (m_configured) unInit();
}

bool LibraryClient::configure(const Target &target, int logLevel) {
    setLogLevel(logLevel);
    // The terminal speaks UTF-8; failure texts then print readably.
    if (int code = setCodePage("UTF-8")) return fail(refusal("setCodePage", code));
    if (int code = init(target.serverAddress.c_str(), target.port)) {
        return fail(refusal("init", code));
    }
    m_configured = true;
    if (int code = setCaFile(target.caPemPath.c_str())) return fail(refusal("setCaFile", code));
    if (int code = setAccount(target.sid.c_str(), target.token.c_str())) {
        return fail(refusal("setAccount", code));
    }
    return true;
}

bool LibraryClient::call() {
    AccountInfoResult record{};
    const int code = queryAccountInfo(&record);
    if (code != QUILVO_OK || record.statusCode != 0) {
        return fail("queryAccountInfo returned " + std::to_string(code) +
                    ", statusMsg: " + record.statusMsg);
    }
    return true;
}

}  // namespace quilvo_bench
