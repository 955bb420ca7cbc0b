#include "api/ClientState.h"

std::unique_ptr<TRestClient> g_restClient;
char m_appId[kAppIdSize] = {};
