/*
 * Turns parsed settings into a configured library client and keeps what that client needs alive
 * until the session ends. open() runs the steps in a fixed order: it obtains a Connection from the
 * settings or from an embedded simulator, chooses the log folder, then passes both to
 * configureLibrary. The private steps return an exit status and have already printed their own
 * failure, so open() only passes it on. The log folder and proxy travel between steps as members,
 * and either may stay empty.
 */
#include "ClientSession.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "Output.h"
#include "ProxyChoice.h"
#include "QuilvoRestSDK.h"
#include "UserFolders.h"

namespace quilvo_cli {

namespace {

// No names give an empty text, and the comma comes only between names: {"a", "b"} becomes "a, b".
std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

ClientSession::ClientSession(ServerSettings server, RunSettings run, bool needsAppId,
                             Embedded embedded)
    : m_server(std::move(server)),
      m_run(std::move(run)),
      m_needsAppId(needsAppId),
      m_embedded(embedded) {}

// The body runs before the members are destroyed, so the library's client ends while an embedded
// simulator in m_sim is still there.
ClientSession::~ClientSession() { unInit(); }

int ClientSession::open() {
    Connection connection;
    int status =
        nothingConfigured(m_server) ? startEmbeddedSim(connection) : resolveServer(connection);
    if (status == kExitOk) status = prepareLog();
    if (status != kExitOk) return status;
    // The recorded calls stay in m_calls for calls(). The last one decides the outcome, so the
    // list must not be empty when back() reads it.
    m_calls = configureLibrary(
        connection, {m_run.timeoutMs, m_run.logLevel, m_run.retryAttempts, m_logDir, m_proxy});
    if (m_calls.back().code != QUILVO_OK) return reportCallFailure(m_calls.back(), m_run.json);
    return kExitOk;
}

// Fills the connection only after every check has passed; on a usage error it is left as it came.
int ClientSession::resolveServer(Connection &connection) {
    std::vector<std::string> missing = missingSettings(m_server, m_needsAppId);
    if (!missing.empty()) {
        return reportUsageError("incomplete server settings, missing " + joined(missing) +
                                ". Give a server, an account id and its token, or none of "
                                "them for the embedded simulator.");
    }
    std::string why;
    std::optional<Endpoint> endpoint = parseEndpoint(m_server, why);
    if (!endpoint) return reportUsageError(why);
    std::optional<std::string> token = readToken(m_server, why);
    if (!token) return reportUsageError(why);
    std::error_code ignored;
    std::string caFile =
        m_server.caFile.empty() ? "" : std::filesystem::absolute(m_server.caFile, ignored).string();
    connection = {endpoint->address,   endpoint->port,    caFile,
                  m_server.accountSid, std::move(*token), m_server.appId};
    m_proxy = chooseProxy(m_server.server, m_server.proxy, m_server.profileProxy);
    return kExitOk;
}

int ClientSession::startEmbeddedSim(Connection &connection) {
    std::string why;
    // Held by the member, not by this function, because the simulator must go on answering after
    // open() returns.
    m_sim = std::make_unique<EmbeddedSim>();
    bool sandbox = m_embedded == Embedded::kSandbox;
    if (!(sandbox ? m_sim->startSandbox(why) : m_sim->startThrowaway(why))) {
        std::cerr << "quilvo: " << why << std::endl;
        return kExitFailed;
    }
    connection = m_sim->connection();
    if (sandbox) {
        std::cerr << "quilvo: no server and no account given: the sandbox answers (its state in "
                  << m_sim->sandbox()->path().string()
                  << "; quilvo sandbox info, quilvo sandbox reset)" << std::endl;
    } else {
        std::cerr << "quilvo demo: the embedded simulator answers at " << connection.address << ":"
                  << connection.port << " (TLS, throwaway account " << connection.accountSid
                  << ", token made for this run)" << std::endl;
    }
    return kExitOk;
}

// Never the working directory: it may be anyone's, or not writable, and
// the library would then say so on stdout. Without a usable default folder
// the run goes on with no log at all.
int ClientSession::prepareLog() {
    std::string why;
    // A folder named by the user has to work, so failure here ends the run, unlike failure of the
    // default folder below.
    if (!m_run.logDir.empty()) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::absolute(m_run.logDir, error);
        // A successful create_directories clears the error code, so it is skipped after a failed
        // absolute(), whose error would otherwise be lost.
        if (!error) std::filesystem::create_directories(folder, error);
        if (error) {
            return reportUsageError("cannot make --log-dir " + m_run.logDir + ": " +
                                    error.message());
        }
        m_logDir = folder.string();
    } else if (std::filesystem::path folder = stateFolder() / "log";
               makePrivateFolder(folder, why)) {
        m_logDir = folder.string();
    } else {
        std::cerr << "quilvo: the library's log is off for this run: " << why << std::endl;
    }
    useLogFolder(m_logDir);
    return kExitOk;
}

}  // namespace quilvo_cli
