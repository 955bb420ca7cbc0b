/*
 * Lets the demo's simulator outlive its calls when the console was asked for. The option fills the
 * members, prepare() sets up the stop signals before the simulator starts, and keepOpen() starts
 * the console and waits on them. Without the option the demo's status passes straight through.
 */
#include "DemoConsole.h"

#include <iostream>

#include "Output.h"
#include "console/ConsoleToken.h"

namespace quilvo_cli {

void DemoConsole::addOption(CLI::App &app) {
    app.add_flag("--console", m_wanted,
                 "afterwards keep the simulator running with its web console (127.0.0.1, a free "
                 "port) until Ctrl-C");
    app.add_option("--console-token-file", m_tokenFile,
                   std::string("file whose first line is the token that lets the console change "
                               "faults (or set ") +
                       quilvo_sim::kConsoleTokenVariable + ")");
}

void DemoConsole::prepare() {
    if (m_wanted) m_stopSignals.emplace();
}

int DemoConsole::keepOpen(ClientSession &session, int status, bool json) {
    // Without the option m_stopSignals is empty as well, so this return also guards the wait()
    // below.
    if (!m_wanted || session.sim() == nullptr) return status;
    std::string why;
    std::string url = session.sim()->startConsole(m_tokenFile, why);
    // --json keeps standard output one JSON document.
    std::ostream &out = json ? std::cerr : std::cout;
    if (url.empty()) {
        std::cerr << "quilvo demo: " << why << std::endl;
        // A console that cannot start fails the run even when every operation succeeded.
        return kExitFailed;
    }
    out << "The simulator keeps running; its console shows every request, message and call:\n"
        << "  " << url << "\n"
        << (session.sim()->consoleWritable()
                ? "  Faults can be changed from it with the console token.\n"
                : std::string("  It is read-only: --console-token-file FILE or ") +
                      quilvo_sim::kConsoleTokenVariable + " makes it writable.\n")
        << "Stop with Ctrl-C." << std::endl;
    m_stopSignals->wait();
    return status;
}

}  // namespace quilvo_cli
