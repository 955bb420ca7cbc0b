// The simulator both clients talk to and the account they sign with.
#pragma once

#include <string>

namespace quilvo_bench {

struct Target {
    std::string serverAddress;  // "https://127.0.0.1" or "http://127.0.0.1"
    int port = 0;
    std::string caPemPath;  // empty for plain TCP
    std::string sid, token;
};

}  // namespace quilvo_bench
