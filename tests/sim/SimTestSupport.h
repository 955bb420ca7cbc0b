// Requests signed the way the library signs them, by an independent
// implementation, so the simulator's checks are tested on their own.
#pragma once

#include <httplib.h>
#include <tinyxml2.h>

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

// Headers and query signed now for `sid` with `token`, as the library does.
struct Signature {
    std::string query;
    httplib::Headers headers;
};

inline Signature signNow(const std::string &sid, const std::string &token) {
    std::string ts = localTimestamp(0);
    return {"?sig=" + md5UpperHex(sid + token + ts),
            {{"Accept", "application/xml"},
             {"Content-Type", "application/xml;charset=utf-8"},
             {"Authorization", base64(sid + ":" + ts)}}};
}

inline httplib::Result postSigned(const quilvo_sim::Server &server, const std::string &sid,
                                  const std::string &token, const std::string &operation,
                                  const std::string &body) {
    Signature signature = signNow(sid, token);
    return clientFor(server)->Post(accountTarget(server, sid, operation, signature.query).c_str(),
                                   signature.headers, body, "application/xml;charset=utf-8");
}

// The text of Response's child `name`; empty when absent or the body is no XML.
inline std::string replyText(const std::string &body, const char *name) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(body.c_str()) != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr) return "";
    const tinyxml2::XMLElement *e = doc.RootElement()->FirstChildElement(name);
    return e && e->GetText() ? e->GetText() : "";
}

inline std::string statusCodeOf(const std::string &body) { return replyText(body, "statusCode"); }

// A signed GET (no body) or POST, as a host of the library would send it.
inline httplib::Result sendSigned(const quilvo_sim::Server &server, const std::string &sid,
                                  const std::string &token, const std::string &operation,
                                  const std::string &body = "") {
    if (!body.empty()) return postSigned(server, sid, token, operation, body);
    Signature signature = signNow(sid, token);
    return clientFor(server)->Get(accountTarget(server, sid, operation, signature.query).c_str(),
                                  signature.headers);
}

}  // namespace sim_test
