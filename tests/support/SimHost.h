// Points the library at an embedded simulator the way a host would: init
// with its address, its CA (OpenSSL's defaults for plain TCP), the main
// account and, when given, the application.
#pragma once

#include "QuilvoRestSDK.h"
#include "SimServer.h"

namespace testing_support {

// The first code that is not 0, or 0.
inline int useSimulator(const quilvo_sim::Server &server, const char *sid, const char *token,
                        const char *appId = nullptr) {
    const std::string ca = server.caPemPath();
    int code = init(server.serverAddress().c_str(), server.port());
    if (code == QUILVO_OK) code = setCaFile(ca.empty() ? nullptr : ca.c_str());
    if (code == QUILVO_OK) code = setAccount(sid, token);
    if (code == QUILVO_OK && appId != nullptr) code = setAppId(appId);
    return code;
}

}  // namespace testing_support
