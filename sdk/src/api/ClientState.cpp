#include "api/ClientState.h"

#include "QuilvoRestSDK.h"
#include "log/Log.h"

std::unique_ptr<TRestClient> g_restClient;
char m_appId[kAppIdSize] = {};

int reportNoClient(const char *function) {
    QX_LOG(3, kTagApi, "%s, ret=%d,no client: call init first", function, QUILVO_ERR_NO_CLIENT);
    return QUILVO_ERR_NO_CLIENT;
}
