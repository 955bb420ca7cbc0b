// What a sub-command that talks to a server is configured with, from flags or
// the environment. The token is never a flag: argv is visible to other users.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quilvo_cli {

constexpr int kDefaultPort = 8883;

// Where the server is and who signs. With none of it given the embedded
// simulator answers; with part of it the tool refuses to guess.
struct ServerSettings {
    std::string server;  // scheme://host[:port]
    int port = 0;        // 0: the URL's port, else kDefaultPort
    std::string accountSid;
    std::string appId;
    std::string caFile;
    std::string tokenFile;
    std::string proxy;         // --proxy; the environment's is chosen later (ProxyChoice.h)
    std::string profile;       // --profile or QUILVO_PROFILE
    std::string profileProxy;  // the profile's, below the flag and the environment
};

// How the run goes, whatever the server.
struct RunSettings {
    std::string logDir;  // empty: the user's state folder
    std::optional<int> timeoutMs;
    std::optional<int> logLevel;
    std::optional<int> retryAttempts;  // --retry: tries per operation
    bool json = false;
};

void addServerOptions(CLI::App &command, ServerSettings &settings);
void addRunOptions(CLI::App &command, RunSettings &settings);

// Accepts a whole number from min to max; the message names both.
CLI::Validator wholeNumber(long long min, long long max);

// True when neither a server nor any account setting is given, token included.
bool nothingConfigured(const ServerSettings &settings);
// What a configured server still lacks, each as its flag and its variable;
// empty when the settings are complete.
std::vector<std::string> missingSettings(const ServerSettings &settings, bool needsAppId);

// The address for init() and the port, from --server and --port.
struct Endpoint {
    std::string address;
    int port = 0;
};
std::optional<Endpoint> parseEndpoint(const ServerSettings &settings, std::string &why);

// The first line of --token-file, else QUILVO_ACCOUNT_TOKEN. nullopt, with
// why, when the file cannot be read or its first line is empty.
std::optional<std::string> readToken(const ServerSettings &settings, std::string &why);

}  // namespace quilvo_cli
