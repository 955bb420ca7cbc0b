// Signs requests the way the library does, computed here with OpenSSL
// directly so the simulator's checks are tested against an independent
// implementation.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "SimServer.h"

namespace sim_test {

inline std::string localTimestamp(long offsetSeconds) {
    std::time_t when = std::time(nullptr) + offsetSeconds;
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

inline std::string md5UpperHex(const std::string &text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    EVP_Q_digest(nullptr, "MD5", nullptr, text.data(), text.size(), digest, &length);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

inline std::string base64(const std::string &text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The absolute-form target the library puts in its request line.
inline std::string accountTarget(const quilvo_sim::Server &server, const std::string &sid,
                                 const std::string &operation, const std::string &query) {
    return server.serverAddress() + ":" + std::to_string(server.port()) + "/2013-12-26/Accounts/" +
           sid + "/" + operation + query;
}

inline std::unique_ptr<httplib::ClientImpl> clientFor(const quilvo_sim::Server &server) {
    std::unique_ptr<httplib::ClientImpl> client;
    if (server.caPemPath().empty()) {
        client = std::make_unique<httplib::ClientImpl>("127.0.0.1", server.port());
    } else {
        auto tls = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
        tls->set_ca_cert_path(server.caPemPath().c_str());
        tls->enable_server_certificate_verification(true);
        client = std::move(tls);
    }
    client->set_url_encode(false);
    client->set_connection_timeout(5);
    client->set_read_timeout(5);
    return client;
}

}  // namespace sim_test
