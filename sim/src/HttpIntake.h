// What both of the simulator's HTTP servers (the platform and the console)
// take in alike: request bodies up to one limit, the headers as the client
// sent them, and the connection a request came on.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <map>
#include <string>

namespace quilvo_sim {

// The largest request body either server reads; a larger one is answered 413.
inline constexpr std::size_t kLargestRequestBody = 64 * 1024;

// Routes POST, PUT, PATCH and DELETE of `pattern` to `handler` with the body
// read into the request, whatever its Content-Type. Reading the body here
// keeps cpp-httplib's own, smaller limit for form-encoded bodies out of the
// way. `refused` answers a body that is too large or broken; res.status
// then already says which (413 or 400).
void routeWithBody(httplib::Server &server, const std::string &pattern,
                   const httplib::Server::Handler &handler,
                   const httplib::Server::Handler &refused);

// The request's headers without those cpp-httplib adds of its own
// (LOCAL_ADDR, LOCAL_PORT, REMOTE_ADDR, REMOTE_PORT); the first of repeated
// names wins.
std::map<std::string, std::string> clientHeaders(const httplib::Request &req);

// The socket of the request's connection, -1 when it cannot be found. Valid
// while the handler (or its content provider) runs.
int connectionSocket(const httplib::Request &req);

// True when the peer has closed the connection (it sent its end, and nothing
// is left unread before it).
bool peerClosed(int fd);

}  // namespace quilvo_sim
