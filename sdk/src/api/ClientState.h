// Process-wide state of the exported layer: one immutable configuration,
// replaced whole by each configuration call. An operation takes the current
// one when it starts and keeps it to its end, so configuration calls may run
// on any thread while operations run on others.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "https/TransportSettings.h"
#include "log/Log.h"
#include "platform/CodePage.h"
#include "rest/TRestClient.h"

inline constexpr int kAppIdSize = 64;

struct TConfig {
    std::shared_ptr<const TRestClient> m_restClient;  // none before init and after unInit
    char m_appId[kAppIdSize] = {};
    std::shared_ptr<const transport::TSettings> m_transport;
    std::string m_codePage;
    int m_logLevel = 5;
};

// The configuration as it stands now.
std::shared_ptr<const TConfig> currentConfig();

// Makes a copy of the current configuration, lets change edit it (change
// returns QUILVO_OK to keep the copy, or a code to drop it) and makes the
// copy current. Configuration calls run one at a time through here; the
// settings of the lower layers (transport, code page, log level) are changed
// inside change, so their order matches the configuration's.
int changeConfig(const std::function<int(TConfig &)> &change);

// Pins the configuration's log level, code page and transport settings on
// the calling thread for the life of the scope: an operation's every step
// sees the configuration it started with.
class TOperationScope {
public:
    explicit TOperationScope(const TConfig &config);

private:
    TLogLevelPin m_logLevel;
    platform::THostCodePagePin m_codePage;
    transport::TPin m_transport;
};

// Logs and returns the code of a call that needs a client when there is none.
int reportNoClient(const char *function);
