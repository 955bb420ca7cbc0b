#include "Sandbox.h"

#include <atomic>

#include "Operation.h"
#include "console/ConsoleJson.h"
#include "console/EventFeed.h"
#include "console/RecordsJson.h"
#include "faults/FaultInjector.h"

namespace quilvo_sim {
namespace {

nlohmann::json attemptJson(const CallbackAttempt &a) {
    return {{"timeMs", a.timeMs},         {"url", a.url},
            {"callSid", a.callSid},       {"attempt", a.attempt},
            {"httpStatus", a.httpStatus}, {"outcome", a.outcome}};
}

nlohmann::json operationNames() {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &op : allOperations()) out.push_back(op.path);
    return out;
}

}  // namespace

struct Sandbox::Impl {
    Impl(Options options, SandboxSettings settings)
        : m_faults(std::make_shared<FaultInjector>(settings.faults)),
          m_callbacks(settings.callbacks,
                      [this, host = settings.onCallback](const CallbackAttempt &a) {
                          if (host) host(a);
                          m_feed.publish("callback", attemptJson(a));
                      }),
          m_server(withHooks(std::move(options))),
          m_consoleSettings(settings.console) {}

    Options withHooks(Options options) {
        options.faults = m_faults;
        auto hostObserver = std::move(options.onRequest);
        options.onRequest = [this, hostObserver](const RecordedRequest &rec) {
            if (hostObserver) hostObserver(rec);
            m_feed.publish("request", requestJson(rec, m_requestCount++));
        };
        auto hostCallObserver = std::move(options.onCall);
        options.onCall = [this, hostCallObserver](const RecordedCall &call) {
            if (hostCallObserver) hostCallObserver(call);
            if (std::optional<CallOutcome> outcome = reportedOutcome(call)) {
                m_callbacks.schedule(*outcome);
            }
        };
        return options;
    }

    nlohmann::json state() const {
        return {{"operations", operationNames()},
                {"requests", requestsJson(m_server.requests())},
                {"messages", messagesJson(m_server.messages())},
                {"calls", callsJson(m_server.calls())},
                {"subAccounts", subAccountsJson(m_server.subAccounts())},
                {"billRecords", billRecordsJson(m_server.requests())},
                {"callbacks", newestFirst(m_callbacks.attempts(), attemptJson)}};
    }

    bool startConsole(const ConsoleSettings &settings) {
        if (m_console) {
            m_error = "the console already runs";
            return false;
        }
        m_console = std::make_unique<ConsoleServer>(
            settings, ConsoleSources{[this] { return state(); }, *m_faults, m_feed});
        if (m_console->start()) return true;
        m_error = "the console did not start: " + m_console->error();
        m_console.reset();
        return false;
    }

    // Declared in the order they are needed; destroyed the other way round,
    // so nothing outlives what it reports to.
    EventFeed m_feed;
    std::atomic<size_t> m_requestCount{0};
    std::shared_ptr<FaultInjector> m_faults;
    CallbackSender m_callbacks;
    Server m_server;
    ConsoleSettings m_consoleSettings;
    std::unique_ptr<ConsoleServer> m_console;
    std::string m_error;
};

Sandbox::Sandbox(Options options, SandboxSettings settings)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(settings))) {}

Sandbox::~Sandbox() { stop(); }

bool Sandbox::start() {
    if (!m_impl->m_server.start()) {
        m_impl->m_error = m_impl->m_server.error();
        return false;
    }
    return !m_impl->m_consoleSettings.enabled || m_impl->startConsole(m_impl->m_consoleSettings);
}

bool Sandbox::startConsole(const ConsoleSettings &settings) {
    return m_impl->startConsole(settings);
}

void Sandbox::stop() {
    if (m_impl->m_console) m_impl->m_console->stop();
    m_impl->m_server.stop();
}

Server &Sandbox::server() { return m_impl->m_server; }
FaultInjector &Sandbox::faults() { return *m_impl->m_faults; }
CallbackSender &Sandbox::callbacks() { return m_impl->m_callbacks; }
EventFeed &Sandbox::feed() { return m_impl->m_feed; }

std::string Sandbox::consoleUrl() const {
    return m_impl->m_console ? m_impl->m_console->url() : "";
}

std::string Sandbox::error() const { return m_impl->m_error; }

}  // namespace quilvo_sim
