// The console: a web page on a port of its own that shows what the
// simulator received and did, live, and (given a token) changes the fault
// plan. Plain HTTP, bound to 127.0.0.1 unless told otherwise.
//
//   GET /                 the page (its script and style: /console.js, /console.css)
//   GET /api/state        everything, as JSON; ?operation=...&code=... filter the requests
//   GET /api/events       server-sent events: request, callback, faults
//   GET /api/faults       the fault plan
//   PUT /api/faults       replaces it; needs the token in X-Console-Token
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace quilvo_sim {

class EventFeed;
class FaultInjector;

struct ConsoleSettings {
    bool enabled = false;
    std::string host = "127.0.0.1";
    int port = 0;       // 0: an ephemeral port, read back with ConsoleServer::port()
    std::string token;  // empty: read-only
};

struct ConsoleSources {
    // The state document without "faults" and "writable", which the console adds.
    std::function<nlohmann::json()> state;
    FaultInjector &faults;
    EventFeed &feed;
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
