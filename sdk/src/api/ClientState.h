// Process-wide state of the exported layer; unguarded, one caller at a time.
#pragma once

#include <memory>

#include "rest/TRestClient.h"

inline constexpr int kAppIdSize = 64;

extern std::unique_ptr<TRestClient> g_restClient;
extern char m_appId[kAppIdSize];

// Logs and returns the code of a call that needs a client when there is none.
int reportNoClient(const char *function);
