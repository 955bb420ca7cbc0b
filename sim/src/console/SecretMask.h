// What the console never shows in the clear: the signature, the
// Authorization value, and any token, password or verification code in a
// body, whatever its case.
#pragma once

#include <map>
#include <string>

namespace quilvo_sim {

extern const char kMasked[];

std::string maskTarget(const std::string &target);
std::map<std::string, std::string> maskHeaders(const std::map<std::string, std::string> &headers);
std::string maskBody(const std::string &body);

// True for names such as verifyCode, subToken, voipPwd, sig, Authorization.
bool isSecretName(const std::string &name);

}  // namespace quilvo_sim
