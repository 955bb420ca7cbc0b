// Secrets never reach the log: logged copies of request and reply texts
// go through here first.
#pragma once

#include <string>

// A copy of text with the contents of every "verifyCode", "subToken",
// "voipPwd" and "token" element left empty. An element whose end tag is
// missing is emptied to the end of the text.
std::string blankSecrets(const std::string &text);
