// Secrets never reach the log: logged copies of request and reply texts
// go through here first.
#pragma once

#include <cstddef>
#include <string>

// A copy of text with the contents of every "verifyCode", "subToken",
// "voipPwd" and "token" element left empty. An element whose end tag is
// missing is emptied to the end of the text.
std::string blankSecrets(const std::string &text);

// The same for a request text, with the request line's sig value and the
// Authorization and Proxy-Authorization values emptied as well: together they let anyone who reads
// the log replay the request while its timestamp is fresh.
std::string blankRequestSecrets(const std::string &text);

// What the log may show of a request or a reply as it went over the wire
// (UTF-8): in the host code page where it converts, every line goes through
// writeLog's conversion back to UTF-8 and must not be converted twice; and
// with the secrets emptied.
std::string loggedRequest(const char *data, std::size_t length);
std::string loggedReply(const char *data, std::size_t length);
