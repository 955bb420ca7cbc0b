// The simulator as a sandbox people test against: the platform server,
// faults on demand, callbacks for placed calls, and the console that shows
// all of it. The program, `quilvo demo` and the tests start it alike.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "SimConfig.h"
#include "SimServer.h"
#include "callbacks/CallbackSender.h"
#include "console/ConsoleServer.h"
#include "faults/Fault.h"

namespace quilvo_sim {

class EventFeed;
class FaultInjector;

struct SandboxSettings {
    FaultPlan faults;
    ConsoleSettings console;
    CallbackSettings callbacks;
    // Called on the callback thread after each attempt.
    std::function<void(const CallbackAttempt &)> onCallback;
};

class Sandbox {
public:
    Sandbox(Options options, SandboxSettings settings);
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    // The simulator, then the console if settings.console.enabled.
    bool start();
    // The console for a sandbox already running (e.g. after a demo's calls).
    bool startConsole(const ConsoleSettings &settings);
    void stop();

    Server &server();
    FaultInjector &faults();
    CallbackSender &callbacks();
    EventFeed &feed();
    std::string consoleUrl() const;  // empty without a console
    std::string error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quilvo_sim
