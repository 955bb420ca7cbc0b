/*
 * Registers the command-line options that fill ServerSettings and RunSettings, and turns the
 * filled settings into an endpoint and a token. Parsing comes first; after it nothingConfigured()
 * and missingSettings() tell whether there is enough to go on, and parseEndpoint() and readToken()
 * produce the values for the connection. The token variable is read directly from the environment
 * whenever it is needed and is never stored in the settings.
 */
#include "Settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace quilvo_cli {
namespace {

constexpr char kTokenVariable[] = "QUILVO_ACCOUNT_TOKEN";
const char *const kSchemes[] = {"https://", "http://"};
constexpr char kServerForm[] = "https://host[:port] or http://host[:port]";

std::string schemeOf(const std::string &url) {
    for (const char *scheme : kSchemes) {
        if (url.rfind(scheme, 0) == 0) return scheme;
    }
    return "";
}

std::optional<long long> parseWhole(const std::string &text) {
    // strtoll would skip leading blanks and accept a plus sign; this test refuses both. A
    // misplaced minus, as in 1-2, gets through and is caught below, where the conversion stops
    // before the end of the text.
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look bad.
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

// The port written in the URL, 0 when there is none, -1 when it is malformed.
int urlPort(const std::string &hostAndPort, std::string &host) {
    size_t colon = hostAndPort.rfind(':');
    host = hostAndPort.substr(0, colon);
    if (colon == std::string::npos) return 0;
    std::optional<long long> port = parseWhole(hostAndPort.substr(colon + 1));
    // A written port of 0 gives -1, which keeps 0 free to mean that no port was written. A bare
    // colon, as in host:, is malformed too, because parseWhole() refuses empty text.
    return port && *port >= 1 && *port <= 65535 ? static_cast<int>(*port) : -1;
}

std::string environmentToken() {
    const char *token = std::getenv(kTokenVariable);
    return token != nullptr ? token : "";
}

// Only tells that a token source is named. The file is not opened here, so readToken() can still
// fail afterwards.
bool tokenGiven(const ServerSettings &settings) {
    return !settings.tokenFile.empty() || !environmentToken().empty();
}

}  // namespace

CLI::Validator wholeNumber(long long min, long long max) {
    std::string expected =
        "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    return CLI::Validator(
        [expected, min, max](std::string &text) -> std::string {
            std::optional<long long> value = parseWhole(text);
            if (value && *value >= min && *value <= max) return "";
            return expected + " is expected, not \"" + text + "\"";
        },
        "", "");
}

// The options write into settings while the command line is parsed, so settings must outlive that
// parse. An envname is consulted only when the flag is absent, which gives flags priority over
// variables.
void addServerOptions(CLI::App &command, ServerSettings &settings) {
    command
        .add_option("--server", settings.server,
                    std::string("server URL, ") + kServerForm +
                        " (the scheme is required); with no server and no account the "
                        "embedded simulator answers")
        ->envname("QUILVO_SERVER");
    command
        .add_option("--port", settings.port,
                    "server port when the URL has none, 1 to 65535 (default 8883)")
        ->envname("QUILVO_PORT")
        ->check(wholeNumber(1, 65535));
    command.add_option("--account-sid", settings.accountSid, "main account id")
        ->envname("QUILVO_ACCOUNT_SID");
    command.add_option("--app-id", settings.appId, "application id")->envname("QUILVO_APP_ID");
    command
        .add_option("--ca-file", settings.caFile,
                    "PEM bundle of trusted CAs (default: the system's)")
        ->envname("QUILVO_CA_FILE");
    // No envname here: the variable holds the token itself, not a path, and readToken() deals with
    // it.
    command.add_option("--token-file", settings.tokenFile,
                       "file whose first line is the account token (else QUILVO_ACCOUNT_TOKEN)");
    command
        .add_option("--profile", settings.profile,
                    "the profile to use (quilvo config); default: the profile named default, if "
                    "any; flags and environment variables override its values")
        ->envname("QUILVO_PROFILE");
    command.add_option("--proxy", settings.proxy,
                       "HTTP proxy, http://[user:password@]host:port (default: https_proxy or "
                       "HTTPS_PROXY, http_proxy for an http server, all_proxy; no_proxy "
                       "exempts hosts)");
}

void addRunOptions(CLI::App &command, RunSettings &settings) {
    command.add_option("--log-dir", settings.logDir,
                       "folder of the library's log files (made if missing; default "
                       "$XDG_STATE_HOME/quilvo/log, else ~/.local/state/quilvo/log)");
    // Set through a function so that the optional stays empty unless the flag is given; a given 0,
    // meaning no limit, is thus distinct from the library's default. The upper bound is the
    // largest 32-bit int.
    command
        .add_option_function<int>(
            "--timeout-ms", [&settings](const int &ms) { settings.timeoutMs = ms; },
            "longest exchange with the server in milliseconds, 0 for none (library default "
            "30000)")
        ->check(wholeNumber(0, 2147483647));
    command
        .add_option_function<int>(
            "--retry", [&settings](const int &attempts) { settings.retryAttempts = attempts; },
            "tries per operation, 1 (the default) to 10; only what cannot have reached the "
            "platform is tried again (not sent, 429, 503 with Retry-After), waits from 200 ms "
            "up to 5 s, all within --timeout-ms")
        ->check(wholeNumber(1, 10));
    command
        .add_option_function<int>(
            "--log-level", [&settings](const int &level) { settings.logLevel = level; },
            "library log level, 1 (only unconditional lines) to 5 (everything, the default)")
        ->check(wholeNumber(1, 5));
    command.add_flag("--json", settings.json, "print one JSON object instead of text");
}

// A port or CA file alone already counts as configured, and so does a token in the environment.
// Proxy and profile are not looked at: neither names a server or an account.
bool nothingConfigured(const ServerSettings &s) {
    return s.server.empty() && s.port == 0 && s.accountSid.empty() && s.appId.empty() &&
           s.caFile.empty() && !tokenGiven(s);
}

// Port and CA file are not listed because both have defaults. The app id is asked for only when
// the caller says the operation needs it.
std::vector<std::string> missingSettings(const ServerSettings &settings, bool needsAppId) {
    std::vector<std::string> missing;
    if (settings.server.empty()) missing.push_back("--server (or QUILVO_SERVER)");
    if (settings.accountSid.empty()) missing.push_back("--account-sid (or QUILVO_ACCOUNT_SID)");
    if (!tokenGiven(settings)) missing.push_back("QUILVO_ACCOUNT_TOKEN (or --token-file)");
    if (needsAppId && settings.appId.empty()) missing.push_back("--app-id (or QUILVO_APP_ID)");
    return missing;
}

std::optional<Endpoint> parseEndpoint(const ServerSettings &settings, std::string &why) {
    std::string scheme = schemeOf(settings.server);
    std::string host;
    int port = urlPort(settings.server.substr(scheme.size()), host);
    if (scheme.empty() || host.empty() || host.find('/') != std::string::npos || port < 0) {
        why = std::string("--server wants ") + kServerForm + ", not \"" + settings.server + "\"";
        return std::nullopt;
    }
    // Giving the same port twice is accepted; only 8443 in the URL with --port 9000, say, is a
    // conflict.
    if (port > 0 && settings.port > 0 && port != settings.port) {
        why = "the port in --server (" + std::to_string(port) + ") and --port (" +
              std::to_string(settings.port) + ") differ: give one of them";
        return std::nullopt;
    }
    if (port == 0) port = settings.port > 0 ? settings.port : kDefaultPort;
    return Endpoint{scheme + host, port};
}

std::optional<std::string> readToken(const ServerSettings &settings, std::string &why) {
    // A token file wins over the variable. Without a file the result can be an empty string rather
    // than nullopt, so missingSettings() has to be asked first.
    if (settings.tokenFile.empty()) return environmentToken();
    std::ifstream in(settings.tokenFile);
    if (!in) {
        why = "cannot read the token file " + settings.tokenFile + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    // getline removes only the newline; a file with CRLF line ends would otherwise leave a
    // carriage return in the token.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        why = "the token file " + settings.tokenFile + " holds no token on its first line";
        return std::nullopt;
    }
    return line;
}

}  // namespace quilvo_cli
