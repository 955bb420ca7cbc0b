// The console: a web page on a port of its own that shows what the
// simulator received and did, live, and (given a token) changes the fault
// plan. Plain HTTP, bound to 127.0.0.1 unless told otherwise.
//
//   GET /                 the page (its script and style: /console.js, /console.css)
//   GET /api/state        the newest page of each list, as JSON; ?limit, ?before, ?list,
//                         ?operation and ?code page and filter (StateJson.h)
//   GET /api/events       server-sent events, each carrying its new entry
//   GET /api/faults       the fault plan
//   PUT /api/faults       replaces it; needs the token in X-Console-Token
//   POST /api/refuse      {"seconds": N}: the simulator refuses connections for N
//                         seconds, then accepts again; needs the token too
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "StateJson.h"

namespace quilvo_sim {

class EventFeed;
class FaultInjector;

struct ConsoleSettings {
    bool enabled = false;
    std::string host = "127.0.0.1";
    int port = 0;       // 0: an ephemeral port, read back with ConsoleServer::port()
    std::string token;  // empty: read-only
};

// Event streams the console holds open at once; one more is answered 503.
inline constexpr size_t kMaxEventStreams = 64;
// Entries of a list in one page of the state, unless ?limit says otherwise.
inline constexpr size_t kDefaultPage = 200;
inline constexpr size_t kLargestPage = 1000;

struct ConsoleSources {
    // The state document without "faults", "writable" and "lastEventId",
    // which the console adds.
    std::function<nlohmann::json(const StateQuery &)> state;
    FaultInjector &faults;
    EventFeed &feed;
    // Stops accepting connections for that many seconds; empty: not offered.
    std::function<bool(int seconds)> refuseConnections;
};

class ConsoleServer {
public:
    ConsoleServer(ConsoleSettings settings, ConsoleSources sources);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer &) = delete;
    ConsoleServer &operator=(const ConsoleServer &) = delete;

    bool start();  // false, with error(), when it cannot bind or listen
    void stop();   // ends the event streams and joins the thread

    int port() const;
    std::string url() const;  // "http://127.0.0.1:PORT/"
    std::string error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quilvo_sim
