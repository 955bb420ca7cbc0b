/*
 * Serves the console page, its JSON state and a live event stream over HTTP, and takes changes to
 * the fault plan and requests to refuse connections. The handlers pass a Host check before they
 * touch the simulator, and the changing ones also need the console token. A client reads the state
 * first and then opens the stream from the event id given there, so it misses nothing in between.
 * Open streams each occupy a worker thread, so their number is capped, and stopping has to wake
 * them before the listener can finish.
 */
#include "ConsoleServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>

#include "ConsoleAssets.h"
#include "ConsoleJson.h"
#include "ConsoleToken.h"
#include "EventFeed.h"
#include "HttpIntake.h"
#include "ListenThread.h"
#include "faults/FaultInjector.h"
#include "faults/FaultPlanJson.h"

namespace quilvo_sim {
namespace {

using nlohmann::json;

constexpr char kJsonType[] = "application/json; charset=utf-8";
// Applies to a stream without events; anything published sooner is sent as it comes.
constexpr auto kKeepAliveInterval = std::chrono::seconds(15);
// How soon an open event stream notices that the console stops.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(250);
// Each open event stream holds a thread of the pool while it lasts; these
// are left for the page, its state and browsers' idle keep-alive connections.
constexpr size_t kWorkers = 16;
constexpr int kForbidden = 403;
constexpr int kBadRequest = 400;
constexpr int kLongestRefusalSeconds = 3600;
constexpr int kUnavailable = 503;

bool isLoopbackName(const std::string &host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// "name:port" or "[v6]:port" without the port.
std::string hostName(const std::string &hostHeader) {
    // The brackets stay, so "[::1]:8080" gives "[::1]". With no closing bracket, npos + 1 wraps to
    // 0 and the result is empty, which matches no loopback name.
    if (!hostHeader.empty() && hostHeader[0] == '[') {
        return hostHeader.substr(0, hostHeader.find(']') + 1);
    }
    return hostHeader.substr(0, hostHeader.find(':'));
}

void sendJson(httplib::Response &res, int status, const json &doc) {
    res.status = status;
    res.set_content(jsonText(doc), kJsonType);
}

// A blank line ends each frame. The JSON text must be a single line, since a line break inside it
// would end the data field. Browsers send the last id back when they reconnect.
std::string eventFrames(const std::vector<FeedEvent> &events) {
    std::string text;
    for (const auto &event : events) {
        text += "id: " + std::to_string(event.id) + "\nevent: " + event.kind +
                "\ndata: " + jsonText(event.data) + "\n\n";
    }
    return text;
}

std::optional<std::uint64_t> numberIn(const std::string &text) {
    // Eighteen digits always fit in 64 bits, so stoull below cannot throw; signs and spaces are
    // refused too.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 18) {
        return std::nullopt;
    }
    return std::stoull(text);
}

std::uint64_t numberOr(const std::string &text, std::uint64_t fallback) {
    return numberIn(text).value_or(fallback);
}

// The query's page and filters; nullopt, with why, for a value that is not one.
std::optional<StateQuery> stateQuery(const httplib::Request &req, std::string &why) {
    StateQuery query;
    query.list = req.get_param_value("list");
    query.operation = req.get_param_value("operation");
    query.code = req.get_param_value("code");
    query.page.limit = kDefaultPage;
    if (!query.list.empty() && !isPagedList(query.list)) {
        why = "list: one of requests, messages, calls, callbacks, billRecords";
        return std::nullopt;
    }
    // An absent limit keeps the default, while one that is present but empty or 0 is an error.
    if (req.has_param("limit")) {
        std::optional<std::uint64_t> limit = numberIn(req.get_param_value("limit"));
        if (!limit || *limit == 0 || *limit > kLargestPage) {
            why = "limit: a whole number from 1 to " + std::to_string(kLargestPage);
            return std::nullopt;
        }
        query.page.limit = static_cast<size_t>(*limit);
    }
    if (req.has_param("before")) {
        query.page.before = numberIn(req.get_param_value("before"));
        if (!query.page.before) {
            why = "before: an entry's id";
            return std::nullopt;
        }
    }
    return query;
}

// Holds one of the open stream places while the stream's provider lives.
class StreamSlot {
public:
    // Does not count the stream itself: the caller has already raised the counter, and the
    // destructor lowers it. Exactly one slot may be made for each raise.
    explicit StreamSlot(std::atomic<size_t> &open) : m_open(open) {}
    ~StreamSlot() { --m_open; }
    StreamSlot(const StreamSlot &) = delete;
    StreamSlot &operator=(const StreamSlot &) = delete;

private:
    std::atomic<size_t> &m_open;
};

}  // namespace

struct ConsoleServer::Impl {
    Impl(ConsoleSettings settings, ConsoleSources sources)
        : m_settings(std::move(settings)), m_sources(std::move(sources)), m_listen(m_http) {}

    // A page from another site reached through a name that points here
    // (DNS rebinding) carries its own name in Host; only ours are served.
    // A second Host header, whichever comes first, is refused: a proxy or
    // browser may read the other one.
    bool hostAllowed(const httplib::Request &req) const {
        // Bound to any other address, the console may be reached under names it cannot know, so
        // Host is not checked then.
        if (!isLoopbackName(m_settings.host)) return true;
        return req.get_header_value_count("Host") == 1 &&
               isLoopbackName(hostName(req.get_header_value("Host")));
    }

    void state(const httplib::Request &req, httplib::Response &res) const {
        std::string why;
        std::optional<StateQuery> query = stateQuery(req, why);
        if (!query) return sendJson(res, kBadRequest, {{"error", why}});
        // Read before the records, so a stream opened after it misses nothing.
        std::uint64_t lastEvent = m_sources.feed.lastId();
        json doc = m_sources.state(*query);
        // A query for a single list gets just that page; the fault plan and the writable flag go
        // with the full state.
        if (query->list.empty()) {
            doc["faults"] = faultPlanJson(m_sources.faults.plan());
            doc["writable"] = !m_settings.token.empty();
        }
        doc["lastEventId"] = lastEvent;
        sendJson(res, 200, doc);
    }

    // False, with the answer sent, unless the request carries the console's token.
    bool mayChange(const httplib::Request &req, httplib::Response &res) {
        // Without a configured token nothing can be changed. This test must come first, so that an
        // empty header is never compared with an empty token.
        if (m_settings.token.empty()) {
            sendJson(res, kForbidden,
                     {{"error", "read-only console: start it with a token to change faults"}});
            return false;
        }
        if (!tokensMatch(m_settings.token, req.get_header_value(kConsoleTokenHeader))) {
            sendJson(res, kForbidden, {{"error", "wrong or missing console token"}});
            return false;
        }
        return true;
    }

    void postRefuse(const httplib::Request &req, httplib::Response &res) {
        if (!mayChange(req, res)) return;
        // Parsing without exceptions: malformed text gives a value that is not an object, and so
        // ends in the same 400 as a missing field.
        json doc = json::parse(req.body, nullptr, false);
        const json *seconds = doc.is_object() && doc.contains("seconds") ? &doc["seconds"] : nullptr;
        // The order matters: the pointer is tested before it is used, and the type before the
        // range, so 2.5 or "5" is refused without being compared.
        if (seconds == nullptr || !seconds->is_number_integer() || *seconds < 1 ||
            *seconds > kLongestRefusalSeconds) {
            return sendJson(res, kBadRequest, {{"error", "seconds is a whole number 1..3600"}});
        }
        // An unset function answers like one that declines. The event is published only after the
        // call succeeds, so viewers never hear of a refusal that did not begin.
        if (!m_sources.refuseConnections || !m_sources.refuseConnections(seconds->get<int>())) {
            return sendJson(res, 409, {{"error", "the simulator is refusing connections already"}});
        }
        json done = {{"refusingSeconds", seconds->get<int>()}};
        m_sources.feed.publish("refusing", done);
        sendJson(res, 200, done);
    }

    void putFaults(const httplib::Request &req, httplib::Response &res) {
        if (!mayChange(req, res)) return;
        std::string why;
        std::optional<FaultPlan> plan = faultPlanFromText(req.body, why);
        if (!plan) return sendJson(res, kBadRequest, {{"error", why}});
        // The body has been parsed in full by now, so a faulty plan leaves the current one in
        // force. The plan is then read back, so the reply and the event show what the injector
        // holds.
        m_sources.faults.setPlan(*plan);
        json current = faultPlanJson(m_sources.faults.plan());
        m_sources.feed.publish("faults", current);
        sendJson(res, 200, current);
    }

    // Empty after the keep-alive interval, or at once when the console stops
    // or the reader went away (`gone`): its place among the streams is then
    // free at once, not at the next keep-alive.
    std::vector<FeedEvent> nextEvents(std::uint64_t after, int socket, bool &gone) const {
        auto deadline = std::chrono::steady_clock::now() + kKeepAliveInterval;
        while (!m_stopping && std::chrono::steady_clock::now() < deadline) {
            // Waits in short slices, because a client that went away publishes nothing that would
            // end the wait.
            std::vector<FeedEvent> events = m_sources.feed.waitAfter(after, kStopCheckInterval);
            if (!events.empty()) return events;
            // A negative socket means there is none to ask; the stream then lasts until a write
            // fails or the console stops.
            gone = socket >= 0 && peerClosed(socket);
            if (gone) break;
        }
        return {};
    }

    void streamEvents(const httplib::Request &req, httplib::Response &res) {
        // Raised first and compared afterwards, so two requests racing for the last place cannot
        // both get it: one sees the maximum, the other one more and gives its place back. The slot
        // is made only after this branch, or a refused request would be subtracted twice.
        if (++m_openStreams > kMaxEventStreams) {
            --m_openStreams;
            return sendJson(res, kUnavailable,
                            {{"error", "too many open event streams (at most " +
                                           std::to_string(kMaxEventStreams) + ")"}});
        }
        auto slot = std::make_shared<StreamSlot>(m_openStreams);
        // The header wins over the parameter: a reconnecting browser repeats the original URL with
        // its old `after`, but the header names the last event it really received.
        std::string from = req.has_header("Last-Event-ID") ? req.get_header_value("Last-Event-ID")
                                                           : req.get_param_value("after");
        // Text that is not a number starts the stream at the newest event, without a replay. The
        // position and the greeting flag are shared pointers because they must outlast this
        // handler and keep their values from one provider call to the next.
        auto last = std::make_shared<std::uint64_t>(numberOr(from, m_sources.feed.lastId()));
        auto greeted = std::make_shared<bool>(false);
        const int socket = connectionSocket(req);
        // The library calls the provider again and again while the response is open. Returning
        // false drops the connection; true asks for the next call. The captured slot is released
        // together with the provider, which frees the stream's place.
        res.set_chunked_content_provider("text/event-stream", [this, last, greeted, slot, socket](
                                                                  size_t, httplib::DataSink &sink) {
            if (!sink.is_writable()) return false;
            std::string text;
            if (!*greeted) {
                *greeted = true;
                // Sent without waiting for an event, so the client sees at once that the stream is
                // open. The retry field makes a browser wait 2000 ms before it reconnects.
                text = "retry: 2000\n: connected\n\n";
            } else {
                bool gone = false;
                std::vector<FeedEvent> events = nextEvents(*last, socket, gone);
                if (gone) return false;
                // Moves on to the last event of the batch, so the next wait asks only for newer
                // ones. A keep-alive leaves the position alone; its leading colon marks a comment
                // that event stream clients ignore.
                if (!events.empty()) *last = events.back().id;
                text = events.empty() ? ": keep-alive\n\n" : eventFrames(events);
            }
            // Tested after the wait, which a stop cuts short. done() ends the chunked body
            // properly, so the client sees a finished response and not a broken one.
            if (m_stopping) {
                sink.done();
                return true;
            }
            return sink.write(text.data(), text.size());
        });
    }

    // The handler keeps the bare pointers, so body and type must stay valid for as long as the
    // server runs.
    void asset(httplib::Server &http, const char *path, const char *body, const char *type) {
        http.Get(path, [this, body, type](const httplib::Request &req, httplib::Response &res) {
            if (guard(req, res)) res.set_content(body, type);
        });
    }

    // On false the 403 is already in the response, and the caller must not write another answer.
    bool guard(const httplib::Request &req, httplib::Response &res) {
        if (hostAllowed(req)) return true;
        sendJson(res, kForbidden, {{"error", "unknown Host"}});
        return false;
    }

    void registerRoutes() {
        // Under this content policy the browser runs no inline script or style, so the page's code
        // has to stay in the separate files served below.
        m_http.set_default_headers(
            {{"Cache-Control", "no-store"},
             {"X-Content-Type-Options", "nosniff"},
             {"Referrer-Policy", "no-referrer"},
             {"X-Frame-Options", "DENY"},
             {"Content-Security-Policy",
              "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
              "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"}});
        asset(m_http, "/", kConsoleHtml, "text/html; charset=utf-8");
        asset(m_http, "/console.js", kConsoleJs, "text/javascript; charset=utf-8");
        asset(m_http, "/console.css", kConsoleCss, "text/css; charset=utf-8");
        m_http.Get("/api/state", [this](const httplib::Request &req, httplib::Response &res) {
            if (guard(req, res)) state(req, res);
        });
        m_http.Get("/api/faults", [this](const httplib::Request &req, httplib::Response &res) {
            if (guard(req, res)) sendJson(res, 200, faultPlanJson(m_sources.faults.plan()));
        });
        routeWithBody(
            m_http, "/api/refuse",
            [this](const httplib::Request &req, httplib::Response &res) {
                // The route is not bound to one method, so the handler has to turn the others away
                // itself.
                if (req.method != "POST") {
                    return sendJson(res, 405, {{"error", "POST {\"seconds\": N}"}});
                }
                if (guard(req, res)) postRefuse(req, res);
            },
            [](const httplib::Request &, httplib::Response &res) {
                // The status is already set when this handler runs; it only adds a JSON body to
                // it.
                sendJson(res, res.status, {{"error", "the body could not be read"}});
            });
        routeWithBody(
            m_http, "/api/faults",
            [this](const httplib::Request &req, httplib::Response &res) {
                if (req.method != "PUT") return sendJson(res, 405, {{"error", "PUT a fault plan"}});
                if (guard(req, res)) putFaults(req, res);
            },
            [](const httplib::Request &, httplib::Response &res) {
                std::string why = res.status == 413
                                      ? "a fault plan is at most " +
                                            std::to_string(kLargestRequestBody / 1024) + " KiB"
                                      : "the body could not be read";
                sendJson(res, res.status, {{"error", why}});
            });
        m_http.Get("/api/events", [this](const httplib::Request &req, httplib::Response &res) {
            if (guard(req, res)) streamEvents(req, res);
        });
    }

    const ConsoleSettings m_settings;
    ConsoleSources m_sources;
    httplib::Server m_http;
    // Built on m_http, so it must be declared after it: it is then constructed later and destroyed
    // earlier.
    ListenThread m_listen;
    // Set by the stopping thread while stream threads read it, hence atomic. It is never set back,
    // so a stopped console would end its event streams at once if started again.
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_openStreams{0};
    std::string m_error;
};

ConsoleServer::ConsoleServer(ConsoleSettings settings, ConsoleSources sources)
    : m_impl(std::make_unique<Impl>(std::move(settings), std::move(sources))) {}

ConsoleServer::~ConsoleServer() { stop(); }

bool ConsoleServer::start() {
    Impl &impl = *m_impl;
    // Even with every stream place taken, kWorkers threads are left for other requests. The server
    // takes ownership of the pool returned here.
    impl.m_http.new_task_queue = [] {
        return new httplib::ThreadPool(kMaxEventStreams + kWorkers);
    };
    // The routes are in place before listening begins, so no early request meets a missing one.
    impl.registerRoutes();
    return impl.m_listen.start(impl.m_settings.host, impl.m_settings.port, impl.m_error);
}

void ConsoleServer::stop() {
    // The flag goes up before the wake: a stream woken while it was still false would simply wait
    // again. The listener is stopped last, when the streams are already on their way out. The
    // destructor calls this again after an explicit stop, so each step has to bear being repeated.
    m_impl->m_stopping = true;
    m_impl->m_sources.feed.wake();
    m_impl->m_listen.stop();
}

int ConsoleServer::port() const { return m_impl->m_listen.port(); }

std::string ConsoleServer::url() const {
    const std::string &host = m_impl->m_settings.host;
    bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port()) + "/";
}

std::string ConsoleServer::error() const { return m_impl->m_error; }

}  // namespace quilvo_sim
