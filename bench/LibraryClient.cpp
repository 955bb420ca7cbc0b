/*
 * Drives the library through its exported functions, turning each nonzero code into a failure
 * text. The library's settings belong to the process, not to this object, so activate() has to run
 * before the calls and again after another client has changed them. call() itself passes no
 * account or address and relies on what activate() set.
 */
#include "LibraryClient.h"

#include <utility>

#include "QuilvoRestSDK.h"

namespace quilvo_bench {
namespace {

std::string refusal(const char *function, int code) {
    return std::string(function) + " returned " + std::to_string(code);
}

constexpr int kKeepAliveSeconds = 30;

}  // namespace

LibraryClient::LibraryClient(Target target, Mode mode, int logLevel)
    : m_target(std::move(target)), m_mode(std::move(mode)), m_logLevel(logLevel) {}

const char *LibraryClient::caFile() const {
    // Null stands for the system store, also when CaFile is asked for without a path. The pointer
    // reaches into m_target and is valid as long as this client.
    return m_mode.trust == Trust::CaFile && !m_target.caPemPath.empty() ? m_target.caPemPath.c_str()
                                                                        : nullptr;
}

bool LibraryClient::activate() {
    // The first refusal ends the sequence, leaving the settings made before it in force.
    setLogLevel(m_logLevel);
    // The terminal speaks UTF-8; failure texts then print readably.
    if (int code = setCodePage("UTF-8")) return fail(refusal("setCodePage", code));
    if (int code = init(m_target.serverAddress.c_str(), m_target.port)) {
        return fail(refusal("init", code));
    }
    if (int code = setCaFile(caFile())) return fail(refusal("setCaFile", code));
    const int keepAlive = m_mode.reuse == Reuse::KeptAlive ? kKeepAliveSeconds : 0;
    if (int code = setKeepAlive(keepAlive)) return fail(refusal("setKeepAlive", code));
    if (int code = setAccount(m_target.sid.c_str(), m_target.token.c_str())) {
        return fail(refusal("setAccount", code));
    }
    return true;
}

bool LibraryClient::preparesSettings() const {
    // All three must hold: a plain connection has no session, Resumed and KeptAlive want theirs,
    // and a server that refuses resumption needs no reset.
    return m_mode.tls && m_mode.reuse == Reuse::Fresh && !m_target.refusesResumption;
}

void LibraryClient::prepare() {
    if (preparesSettings()) setCaFile(caFile());
}

bool LibraryClient::call() {
    AccountInfoResult record{};
    const int code = queryAccountInfo(&record);
    // The return code and the reply's own status are tested separately; either one fails the call.
    if (code != QUILVO_OK || record.statusCode != 0) {
        return fail("queryAccountInfo returned " + std::to_string(code) +
                    ", statusMsg: " + record.statusMsg);
    }
    return true;
}

}  // namespace quilvo_bench
