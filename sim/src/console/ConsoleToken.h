// The console's write token: from a file or the environment, never argv,
// and compared in constant time.
#pragma once

#include <optional>
#include <string>

namespace quilvo_sim {

extern const char kConsoleTokenVariable[];  // QUILVO_SIM_CONSOLE_TOKEN
extern const char kConsoleTokenHeader[];    // X-Console-Token

// The file's first line, else the variable; "" when neither is given;
// nullopt, with why, when the file cannot be read or holds no token.
std::optional<std::string> readConsoleToken(const std::string &file, std::string &why);

bool tokensMatch(const std::string &expected, const std::string &given);

}  // namespace quilvo_sim
