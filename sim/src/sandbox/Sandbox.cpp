#include "Sandbox.h"

#include "Operation.h"
#include "console/ConsoleJson.h"
#include "console/EventFeed.h"
#include "console/RecordsJson.h"
#include "console/StateJson.h"
#include "faults/FaultInjector.h"

namespace quilvo_sim {
namespace {

std::vector<std::string> sidsOf(const std::vector<Account> &accounts) {
    std::vector<std::string> sids;
    for (const auto &account : accounts) sids.push_back(account.sid);
    return sids;
}

// Callbacks take over the server's keep value, whatever the callback settings say.
CallbackSettings keepingAlike(CallbackSettings settings, const Options &options) {
    settings.keep = options.keep;
    return settings;
}

nlohmann::json operationNames() {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &op : allOperations()) out.push_back(op.path);
    return out;
}

}  // namespace

struct Sandbox::Impl {
    // The sids, appIds and keep are copied out first, because options is moved into the server
    // afterwards. Members are initialised in the order of their declaration, not of this list, so
    // moving m_server above them would read an emptied options.
    Impl(Options options, SandboxSettings settings)
        : m_accountSids(sidsOf(options.accounts)),
          m_appIds(options.appIds),
          m_keep(options.keep),
          m_faults(std::make_shared<FaultInjector>(settings.faults)),
          m_callbacks(keepingAlike(settings.callbacks, options),
                      [this, host = settings.onCallback](const CallbackAttempt &a) {
                          if (host) host(a);
                          m_feed.publish("callback", attemptJson(a));
                      }),
          m_server(withHooks(std::move(options))),
          m_consoleSettings(settings.console) {}

    // Runs while m_server is being initialised and needs m_faults to exist already. The lambdas
    // keep this, which stays valid because Impl lives on the heap and is not moved.
    Options withHooks(Options options) {
        options.faults = m_faults;
        // The host's observer is taken out and captured before onRequest is replaced, so the new
        // one wraps it; an unset observer is skipped. The two hooks below work the same way.
        auto hostObserver = std::move(options.onRequest);
        options.onRequest = [this, hostObserver](const RecordedRequest &rec) {
            if (hostObserver) hostObserver(rec);
            publishRequest(rec);
        };
        auto hostMessageObserver = std::move(options.onMessage);
        options.onMessage = [this, hostMessageObserver](const RecordedMessage &message) {
            if (hostMessageObserver) hostMessageObserver(message);
            m_feed.publish("message", messageJson(message));
        };
        auto hostCallObserver = std::move(options.onCall);
        options.onCall = [this, hostCallObserver](const RecordedCall &call) {
            if (hostCallObserver) hostCallObserver(call);
            m_feed.publish("call", callJson(call));
            if (std::optional<CallOutcome> outcome = reportedOutcome(call)) {
                m_callbacks.schedule(*outcome);
            }
        };
        return options;
    }

    // Each entry goes out in its own event, so a page never reloads what it has.
    void publishRequest(const RecordedRequest &rec) {
        m_feed.publish("request", requestJson(rec));
        // One request can cause up to three events: itself, a bill it handed out and a sub-account
        // it created.
        if (isHandedOutBill(rec)) m_feed.publish("billRecord", billJson(rec));
        if (std::optional<nlohmann::json> created = createdSubAccountJson(rec)) {
            m_feed.publish("subAccount", *created);
        }
    }

    // Where a host is pointed at the simulator; never a token.
    nlohmann::json serverJson() const {
        return {{"address", m_server.serverAddress()},
                {"port", m_server.port()},
                {"caFile", m_server.caPemPath()},
                {"accounts", m_accountSids},
                {"appIds", m_appIds},
                {"keep", m_keep}};
    }

    nlohmann::json state(const StateQuery &query) const {
        nlohmann::json doc =
            stateJson({m_server.requestLog(), m_server.messageLog(), m_server.callLog(),
                       m_callbacks.attemptLog(), [this] { return m_server.subAccounts(); }},
                      query);
        // An empty list name asks for the whole document. A query for a single list leaves out the
        // operations and the server data.
        if (query.list.empty()) {
            doc["operations"] = operationNames();
            doc["server"] = serverJson();
        }
        return doc;
    }

    bool startConsole(const ConsoleSettings &settings) {
        if (m_console) {
            m_error = "the console already runs";
            return false;
        }
        m_console = std::make_unique<ConsoleServer>(
            settings, ConsoleSources{[this](const StateQuery &query) { return state(query); },
                                     *m_faults, m_feed,
                                     [this](int seconds) {
                                         return m_server.refuseConnectionsFor(seconds);
                                     }});
        if (m_console->start()) return true;
        m_error = "the console did not start: " + m_console->error();
        m_console.reset();
        return false;
    }

    // Declared in the order they are needed; destroyed the other way round,
    // so nothing outlives what it reports to.
    EventFeed m_feed;
    const std::vector<std::string> m_accountSids;
    const std::vector<std::string> m_appIds;
    const std::size_t m_keep;
    // The server's options share this injector and the console gets a reference to it, so a plan
    // set through one applies to both.
    std::shared_ptr<FaultInjector> m_faults;
    // Stands before m_server because the server's onCall hook schedules on it; the server is then
    // destroyed first.
    CallbackSender m_callbacks;
    Server m_server;
    ConsoleSettings m_consoleSettings;
    // Last of the running parts and so destroyed first, since its state source reads the server
    // and the callback log. It is null until a console has started.
    std::unique_ptr<ConsoleServer> m_console;
    std::string m_error;
};

Sandbox::Sandbox(Options options, SandboxSettings settings)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(settings))) {}

// Defined here because the unique_ptr needs the complete Impl to delete it.
Sandbox::~Sandbox() { stop(); }

bool Sandbox::start() {
    if (!m_impl->m_server.start()) {
        m_impl->m_error = m_impl->m_server.error();
        return false;
    }
    // With the console disabled, a started server is enough. If only the console fails, the result
    // is false but the server runs on until stop().
    return !m_impl->m_consoleSettings.enabled || m_impl->startConsole(m_impl->m_consoleSettings);
}

bool Sandbox::startConsole(const ConsoleSettings &settings) {
    return m_impl->startConsole(settings);
}

void Sandbox::stop() {
    // The console goes first, as its pages are answered from the server's logs.
    if (m_impl->m_console) m_impl->m_console->stop();
    m_impl->m_server.stop();
}

// These references point into Impl and are valid only as long as the Sandbox lives.
Server &Sandbox::server() { return m_impl->m_server; }
FaultInjector &Sandbox::faults() { return *m_impl->m_faults; }
CallbackSender &Sandbox::callbacks() { return m_impl->m_callbacks; }
EventFeed &Sandbox::feed() { return m_impl->m_feed; }

// Empty when there is no console.
std::string Sandbox::consoleUrl() const {
    return m_impl->m_console ? m_impl->m_console->url() : "";
}

std::string Sandbox::error() const { return m_impl->m_error; }

}  // namespace quilvo_sim
