// quilvo demo --console: after the demo's calls the embedded simulator and
// its web console stay up until Ctrl-C, so a new user sees what was sent.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>

#include "ClientSession.h"
#include "StopSignals.h"

namespace quilvo_cli {

class DemoConsole {
public:
    void addOption(CLI::App &app);
    // Call before the simulator starts: blocks the stop signals when asked.
    void prepare();
    // Returns `status` at once without --console; otherwise serves the
    // console and returns it after Ctrl-C or SIGTERM.
    int keepOpen(ClientSession &session, int status, bool json);

private:
    bool m_wanted = false;
    std::string m_tokenFile;
    std::optional<quilvo_sim::StopSignals> m_stopSignals;
};

}  // namespace quilvo_cli
