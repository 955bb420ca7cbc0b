// The OpenSSL side of the connection client: a connection bound to a socket
// and the reasons of its failures.
#pragma once

#include <string>

struct ssl_st;

namespace tls {

// Attaches the socket through a path that never raises SIGPIPE, and sets what
// the certificate must match: the name (also sent as SNI) or, for an IPv4 or
// IPv6 literal (without brackets), the address with no SNI. False when
// OpenSSL refuses.
bool bindSession(ssl_st *ssl, int socket, const std::string &host);

// Why a handshake, read or write failed, in OpenSSL's words ("certificate
// has expired", "Hostname mismatch", ...). sslError is SSL_get_error's value
// for the failed call, savedErrno the socket error right after it. Leaves OpenSSL's
// error queue as it is.
std::string failureReason(ssl_st *ssl, int sslError, int savedErrno);

}  // namespace tls
