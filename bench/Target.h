// The server both clients talk to, the account they sign with, and how a
// row of the comparison connects.
#pragma once

#include <string>

namespace quilvo_bench {

struct Target {
    std::string serverAddress;  // "https://127.0.0.1" or "http://127.0.0.1"
    int port = 0;
    std::string caPemPath;  // empty: the system store
    std::string sid, token;
    // The server resumes no TLS session, so every handshake is a full one.
    bool refusesResumption = false;
};

enum class Reuse {
    Fresh,      // a full handshake and a new connection per call
    Resumed,    // a new connection per call, the TLS session resumed
    KeptAlive,  // one connection carries call after call
};

enum class Trust { CaFile, SystemStore };

struct Mode {
    std::string name;
    bool tls = true;
    Trust trust = Trust::CaFile;
    Reuse reuse = Reuse::Fresh;
};

}  // namespace quilvo_bench
