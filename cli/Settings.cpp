#include "Settings.h"

#include <cstdlib>
#include <fstream>

namespace quilvo_cli {
namespace {

const char *const kSchemes[] = {"https://", "http://"};

std::string schemeOf(const std::string &url) {
    for (const char *scheme : kSchemes) {
        if (url.rfind(scheme, 0) == 0) return scheme;
    }
    return "";
}

bool allDigits(const std::string &text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The port written in the URL, 0 when there is none, -1 when it is malformed.
int urlPort(const std::string &hostAndPort, std::string &host) {
    size_t colon = hostAndPort.rfind(':');
    host = hostAndPort.substr(0, colon);
    if (colon == std::string::npos) return 0;
    std::string digits = hostAndPort.substr(colon + 1);
    if (!allDigits(digits) || digits.size() > 5) return -1;
    int port = std::atoi(digits.c_str());
    return port >= 1 && port <= 65535 ? port : -1;
}

}  // namespace

void addServerOptions(CLI::App &command, ServerSettings &settings) {
    command
        .add_option("--server", settings.server,
                    "server URL, https://host[:port] or http://host[:port]; without one the "
                    "embedded simulator answers, with its own account, CA and port")
        ->envname("QUILVO_SERVER");
    command.add_option("--port", settings.port, "server port when the URL has none (default 8883)")
        ->envname("QUILVO_PORT")
        ->check(CLI::Range(1, 65535));
    command.add_option("--account-sid", settings.accountSid, "main account id")
        ->envname("QUILVO_ACCOUNT_SID");
    command.add_option("--app-id", settings.appId, "application id")->envname("QUILVO_APP_ID");
    command
        .add_option("--ca-file", settings.caFile,
                    "PEM bundle of trusted CAs (default: the system's)")
        ->envname("QUILVO_CA_FILE");
    command.add_option("--token-file", settings.tokenFile,
                       "file whose first line is the account token (else QUILVO_ACCOUNT_TOKEN)");
}

void addRunOptions(CLI::App &command, RunSettings &settings) {
    command.add_option("--log-dir", settings.logDir,
                       "change into DIR (made if missing) first, so the library's log file goes "
                       "there; default: the current directory");
    command.add_option_function<int>(
        "--timeout-ms", [&settings](const int &ms) { settings.timeoutMs = ms; },
        "longest exchange with the server, 0 for none (library default 30000)");
    command.add_option_function<int>(
        "--log-level", [&settings](const int &level) { settings.logLevel = level; },
        "library log level, 1 to 5 (library default 5: everything)");
    command.add_flag("--json", settings.json, "print one JSON object instead of text");
}

std::optional<Endpoint> parseEndpoint(const ServerSettings &settings, std::string &why) {
    std::string scheme = schemeOf(settings.server);
    std::string rest = settings.server.substr(scheme.size());
    std::string host;
    int port = urlPort(rest, host);
    if (host.empty() || host.find('/') != std::string::npos || port < 0) {
        why = "--server wants https://host[:port] or http://host[:port], not \"" + settings.server +
              "\"";
        return std::nullopt;
    }
    if (port > 0 && settings.port > 0 && port != settings.port) {
        why = "the port in --server and --port differ";
        return std::nullopt;
    }
    if (port == 0) port = settings.port > 0 ? settings.port : kDefaultPort;
    return Endpoint{scheme + host, port};
}

std::optional<std::string> readToken(const ServerSettings &settings, std::string &why) {
    if (settings.tokenFile.empty()) {
        const char *token = std::getenv("QUILVO_ACCOUNT_TOKEN");
        return std::string(token != nullptr ? token : "");
    }
    std::ifstream in(settings.tokenFile);
    std::string line;
    if (!in || !std::getline(in, line)) {
        why = "cannot read the token file " + settings.tokenFile;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace quilvo_cli
