// Whether a host names this machine only, for what the simulator lets in
// (the console's Host check) and sends out (callbacks).
#pragma once

#include <string>

namespace quilvo_sim {

// 127.0.0.0/8, "localhost" (any case), "::1" or "[::1]".
bool isLoopbackHost(const std::string &host);

}  // namespace quilvo_sim
