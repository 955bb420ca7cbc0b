// Requests signed the way the library signs them, by an independent
// implementation, so the simulator's checks are tested on their own.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "SimServer.h"
#include "support/ReferenceSigning.h"

namespace sim_test {

using testing_support::base64;
using testing_support::localTimestamp;
using testing_support::md5UpperHex;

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

// A correctly signed request, as a host of the library would send it.
inline httplib::Result sendSigned(const quilvo_sim::Server &server, const std::string &sid,
                                  const std::string &token, const std::string &operation,
                                  const std::string &body = "") {
    std::string timestamp = localTimestamp(0);
    std::string target =
        accountTarget(server, sid, operation, "?sig=" + md5UpperHex(sid + token + timestamp));
    httplib::Headers headers{{"Accept", "application/xml"},
                             {"Authorization", base64(sid + ":" + timestamp)}};
    auto client = clientFor(server);
    if (body.empty()) return client->Get(target.c_str(), headers);
    return client->Post(target.c_str(), headers, body, "application/xml;charset=utf-8");
}

}  // namespace sim_test
