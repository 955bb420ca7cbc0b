// Secrets never reach the log: logged copies of request and reply texts
// go through here first.
#pragma once

#include <string>

// A copy of text with the contents of every "verifyCode", "subToken",
// "voipPwd" and "token" element left empty. An element whose end tag is
// missing is emptied to the end of the text.
std::string blankSecrets(const std::string &text);

// The same for a request text, with the request line's sig value and the
// Authorization value emptied as well: together they let anyone who reads
// the log replay the request while its timestamp is fresh.
std::string blankRequestSecrets(const std::string &text);
