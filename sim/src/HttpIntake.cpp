#include "HttpIntake.h"

#include <iterator>

namespace quilvo_sim {
namespace {

constexpr int kTooLarge = 413;
const char *const kServerAddedHeaders[] = {"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR",
                                           "REMOTE_PORT"};

httplib::Server::HandlerWithContentReader readingBody(const httplib::Server::Handler &handler,
                                                      const httplib::Server::Handler &refused) {
    return [handler, refused](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &reader) {
        httplib::Request full = req;
        bool tooLarge = false;
        bool read = reader([&](const char *data, size_t length) {
            tooLarge = full.body.size() + length > kLargestRequestBody;
            if (!tooLarge) full.body.append(data, length);
            return !tooLarge;
        });
        if (read) return handler(full, res);
        if (tooLarge) res.status = kTooLarge;
        full.body.clear();
        refused(full, res);
    };
}

}  // namespace

void routeWithBody(httplib::Server &server, const std::string &pattern,
                   const httplib::Server::Handler &handler,
                   const httplib::Server::Handler &refused) {
    server.set_payload_max_length(kLargestRequestBody);
    auto reading = readingBody(handler, refused);
    server.Post(pattern, reading)
        .Put(pattern, reading)
        .Patch(pattern, reading)
        .Delete(pattern, reading);
}

std::map<std::string, std::string> clientHeaders(const httplib::Request &req) {
    httplib::Headers headers = req.headers;
    // cpp-httplib adds its own after the client's, so the last of each name is its.
    for (const char *name : kServerAddedHeaders) {
        auto range = headers.equal_range(name);
        if (range.first != range.second) headers.erase(std::prev(range.second));
    }
    return std::map<std::string, std::string>(headers.begin(), headers.end());
}

}  // namespace quilvo_sim
