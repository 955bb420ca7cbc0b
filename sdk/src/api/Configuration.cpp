// The configuration exports: argument checks, codes and their log lines.
#include "QuilvoRestSDK.h"
#include "api/ClientState.h"
#include "api/Guarded.h"
#include "https/ConnectionPool.h"
#include "https/TransportSettings.h"
#include "log/CQXLog.h"
#include "log/ErrorDetail.h"
#include "log/Log.h"
#include "log/LogFolder.h"
#include "platform/CodePage.h"
#include "text/FixedText.h"

namespace {

// Checks the arguments of the configuration calls, turns refusals into return codes with a log
// line and an error detail, and publishes accepted values through changeConfig. The lambda given
// to changeConfig edits a private copy of TConfig: returning QUILVO_OK makes the copy current, a
// code drops it, and running operations keep the configuration they began with. Transport, code
// page and log level are also changed in their own layers, inside the lambda, so both orders
// agree. A lambda must not call changeConfig again, because its mutex is not recursive. The log
// folder and log callback bypass TConfig and go straight to the process log.
bool isEmpty(const char *text) { return *text == '\0'; }

// A mandatory text that is null or empty fails with its code; the line names
// the parameter and shows its (empty) value.
bool rejectMissing(const char *function, const char *name, const char *value, int code) {
    // Null goes first: isEmpty dereferences its argument, and the second log line passes value to
    // %s. For setAppId with "", that line ends in "appId=" with nothing after it. The caller
    // returns the code itself; true only tells it to stop.
    if (value == nullptr) {
        QX_LOG(3, kTagApi, "%s, ret=%d,%s=NULL", function, code, name);
        setErrorDetail(std::string(name) + " is null");
        return true;
    }
    if (isEmpty(value)) {
        QX_LOG(3, kTagApi, "%s, ret=%d,%s=%s", function, code, name, value);
        setErrorDetail(std::string(name) + " is empty");
        return true;
    }
    return false;
}

// Refuses null but lets an empty text through, unlike rejectMissing. setSubAccount uses it for the
// VoIP pair, so both may be passed as "".
bool rejectNull(const char *function, const char *name, const char *value, int code) {
    if (value != nullptr) return false;
    QX_LOG(3, kTagApi, "%s, ret=%d,%s=NULL", function, code, name);
    setErrorDetail(std::string(name) + " is null");
    return true;
}

}  // namespace

// Installs a new client built with only the address and port, so accounts set on an earlier client
// do not carry over. setAccount and setSubAccount need this call first.
int init(const char *rest_addr, int rest_port) {
    return guarded([&] {
        if (rest_addr == nullptr) {
            QX_LOG(3, kTagApi, "init, ret=%d,rest_addr=NULL", QUILVO_ERR_REST_ADDR);
            setErrorDetail("rest_addr is null");
            return QUILVO_ERR_REST_ADDR;
        }
        if (isEmpty(rest_addr)) {
            QX_LOG(3, kTagApi, "init,ret=%d,rest_addr=%s", QUILVO_ERR_REST_ADDR, rest_addr);
            setErrorDetail("rest_addr is empty");
            return QUILVO_ERR_REST_ADDR;
        }
        if (rest_port <= 0) {
            QX_LOG(3, kTagApi, "init, ret=%d,rest_port=%d", QUILVO_ERR_REST_PORT, rest_port);
            setErrorDetail("rest_port is " + std::to_string(rest_port) + ", not above 0");
            return QUILVO_ERR_REST_PORT;
        }
        // Capturing by reference is enough here, as changeConfig runs the lambda before it
        // returns.
        return changeConfig([&](TConfig &config) {
            pool::closeAll();
            config.m_restClient =
                std::make_shared<const TRestClient>(rest_addr, rest_port, "", "", "", "", "", "");
            copyField(config.m_appId, nullptr);
            return QUILVO_OK;
        });
    });
}

// Drops the client from the configuration but leaves the app id, transport settings, code page and
// log level in place. An operation already running shares ownership of the old client, which
// therefore lives until that operation lets go of it.
int unInit(void) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            config.m_restClient.reset();
            pool::closeAll();
            return QUILVO_OK;
        });
    });
}

int setAccount(const char *AccountSid, const char *AccountToken) {
    return guarded([&] {
        if (rejectMissing("setAccount", "AccountSid", AccountSid, QUILVO_ERR_ACCOUNT_SID)) {
            return QUILVO_ERR_ACCOUNT_SID;
        }
        if (rejectMissing("setAccount", "AccountToken", AccountToken, QUILVO_ERR_ACCOUNT_TOKEN)) {
            return QUILVO_ERR_ACCOUNT_TOKEN;
        }
        return changeConfig([&](TConfig &config) {
            // Tested inside the change, not before it: changes run one at a time, so no unInit on
            // another thread can remove the client between this test and the replacement below.
            if (!config.m_restClient) return reportNoClient("setAccount");
            // The copied TConfig still shares its client with the current configuration, and
            // operations may be reading it. The account is therefore set on a copy of the client,
            // which then replaces the pointer.
            auto client = std::make_shared<TRestClient>(*config.m_restClient);
            client->setMainAccount(AccountSid, AccountToken);
            QX_LOG(2, kTagApi, "setAccount,mainaccount:%s", client->mainAccountSid());
            config.m_restClient = std::move(client);
            return QUILVO_OK;
        });
    });
}

// The arguments are checked in parameter order and the first bad one decides the code, even when
// there is no client yet. The account texts must be non-empty; the VoIP texts need only be
// non-null.
int setSubAccount(const char *SubAccountSid, const char *SubAccountToken, const char *VoIPAccount,
                  const char *VoIPPassword) {
    return guarded([&] {
        const char *f = "setSubAccount";
        if (rejectMissing(f, "SubAccountSid", SubAccountSid, QUILVO_ERR_SUB_ACCOUNT_SID)) {
            return QUILVO_ERR_SUB_ACCOUNT_SID;
        }
        if (rejectMissing(f, "SubAccountToken", SubAccountToken, QUILVO_ERR_SUB_ACCOUNT_TOKEN)) {
            return QUILVO_ERR_SUB_ACCOUNT_TOKEN;
        }
        if (rejectNull(f, "VoIPAccount", VoIPAccount, QUILVO_ERR_VOIP_ACCOUNT)) {
            return QUILVO_ERR_VOIP_ACCOUNT;
        }
        if (rejectNull(f, "VoIPPassword", VoIPPassword, QUILVO_ERR_VOIP_PASSWORD)) {
            return QUILVO_ERR_VOIP_PASSWORD;
        }
        return changeConfig([&](TConfig &config) {
            if (!config.m_restClient) return reportNoClient(f);
            auto client = std::make_shared<TRestClient>(*config.m_restClient);
            client->setSubAccount(SubAccountSid, SubAccountToken, VoIPAccount, VoIPPassword);
            // Logged before the move below, which leaves client null. The token and the VoIP
            // password are kept out of the line.
            QX_LOG(2, kTagApi, "setSubAccount, subaccount:%s, voipid:%s", client->subAccountSid(),
                   client->voipAccount());
            config.m_restClient = std::move(client);
            return QUILVO_OK;
        });
    });
}

// Needs no client, unlike setAccount. init writes m_appId too, so the app id is to be set after
// it.
int setAppId(const char *appId) {
    return guarded([&] {
        if (rejectMissing("setAppId", "appId", appId, QUILVO_ERR_APP_ID)) return QUILVO_ERR_APP_ID;
        return changeConfig([&](TConfig &config) {
            copyField(config.m_appId, appId);
            QX_LOG(2, kTagApi, "setAppId,m_appId:%s", config.m_appId);
            return QUILVO_OK;
        });
    });
}

int setLogLevel(int level) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            // Both copies are needed: g_logLevel is the process-wide level, while m_logLevel is
            // what TOperationScope pins for an operation. The level is stored without a range
            // check.
            g_logLevel = level;
            config.m_logLevel = level;
            return QUILVO_OK;
        });
    });
}

int setCaFile(const char *path) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            if (!transport::setTrustedCaFile(path)) {
                QX_LOG(3, kTagApi, "setCaFile, ret=%d,path=%s", QUILVO_ERR_CA_FILE, path);
                setErrorDetail("path: the file is missing or holds no PEM certificate");
                return QUILVO_ERR_CA_FILE;
            }
            // The setter above changed the transport layer's own settings; taking them again puts
            // them in the configuration. Without this line new operations would go on pinning the
            // earlier ones.
            config.m_transport = transport::current();
            QX_LOG(2, kTagApi, "setCaFile,path:%s", path ? path : "");
            return QUILVO_OK;
        });
    });
}

int setCodePage(const char *name) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            if (!platform::setHostCodePage(name)) {
                QX_LOG(3, kTagApi, "setCodePage, ret=%d,name=%s", QUILVO_ERR_CODE_PAGE,
                       name ? name : "NULL");
                setErrorDetail(name == nullptr ? "name is null" : "name: no such code page");
                return QUILVO_ERR_CODE_PAGE;
            }
            // Stores the name as the platform layer reports it, not the argument, for
            // TOperationScope to pin.
            config.m_codePage = platform::hostCodePage();
            QX_LOG(2, kTagApi, "setCodePage,name:%s", name);
            return QUILVO_OK;
        });
    });
}

// 0 is accepted and means no limit.
int setTimeout(int ms) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            if (!transport::setExchangeTimeoutMs(ms)) {
                QX_LOG(3, kTagApi, "setTimeout, ret=%d,ms=%d", QUILVO_ERR_TIMEOUT, ms);
                setErrorDetail("ms is negative");
                return QUILVO_ERR_TIMEOUT;
            }
            config.m_transport = transport::current();
            QX_LOG(2, kTagApi, "setTimeout,ms:%d", ms);
            return QUILVO_OK;
        });
    });
}

// 0 gives each operation its own connection.
int setKeepAlive(int seconds) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            if (!transport::setKeepAliveSeconds(seconds)) {
                QX_LOG(3, kTagApi, "setKeepAlive, ret=%d,seconds=%d", QUILVO_ERR_KEEP_ALIVE,
                       seconds);
                setErrorDetail("seconds is negative");
                return QUILVO_ERR_KEEP_ALIVE;
            }
            config.m_transport = transport::current();
            // A kept connection outlives no change of the setting.
            pool::closeAll();
            QX_LOG(2, kTagApi, "setKeepAlive,seconds:%d", seconds);
            return QUILVO_OK;
        });
    });
}

int setProxy(const char *url) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            std::string reason;
            if (!transport::setProxy(url, reason)) {
                // The URL itself may hold the password: only the fault is told.
                QX_LOG(3, kTagApi, "setProxy, ret=%d,%s", QUILVO_ERR_PROXY, reason.c_str());
                setErrorDetail("url: " + reason);
                return QUILVO_ERR_PROXY;
            }
            config.m_transport = transport::current();
            // A kept connection or tunnel belongs to the setting it was made under.
            pool::closeAll();
            // The reference stays valid because config.m_transport shares ownership of the
            // settings it points into. Only host, port and user are logged, not the password.
            const transport::ProxyUrl &proxy = config.m_transport->proxy;
            if (proxy.empty()) {
                QX_LOG(2, kTagApi, "setProxy,proxy:none");
            } else {
                QX_LOG(2, kTagApi, "setProxy,proxy:%s,user:%s", proxy.hostPort().c_str(),
                       proxy.user.c_str());
            }
            return QUILVO_OK;
        });
    });
}

// attempts counts the first try, so 1 means no retry. For example, 3, 100, 2000 fits the rule in
// the detail text, while 3, 500, 200 breaks it because the first delay exceeds the longest.
int setRetry(int attempts, int firstDelayMs, int maxDelayMs) {
    return guarded([&] {
        return changeConfig([&](TConfig &config) {
            if (!transport::setRetry({attempts, firstDelayMs, maxDelayMs})) {
                QX_LOG(3, kTagApi, "setRetry, ret=%d,attempts=%d,firstDelayMs=%d,maxDelayMs=%d",
                       QUILVO_ERR_RETRY, attempts, firstDelayMs, maxDelayMs);
                setErrorDetail("attempts must be 1 to 10 and 0 <= firstDelayMs <= maxDelayMs");
                return QUILVO_ERR_RETRY;
            }
            config.m_transport = transport::current();
            QX_LOG(2, kTagApi, "setRetry,attempts:%d,firstDelayMs:%d,maxDelayMs:%d", attempts,
                   firstDelayMs, maxDelayMs);
            return QUILVO_OK;
        });
    });
}

int setLogDir(const char *path) {
    return guarded([&] {
        // Null and "" are treated alike: the folder check is skipped and the empty name reaches
        // setFolder unchanged, which selects the working directory.
        const std::string folder = path != nullptr ? path : "";
        std::string reason;
        if (!folder.empty() && !isWritableFolder(folder, reason)) {
            QX_LOG(3, kTagApi, "setLogDir, ret=%d,path=%s,%s", QUILVO_ERR_LOG_DIR, folder.c_str(),
                   reason.c_str());
            setErrorDetail("path is not a writable folder: " + reason);
            return QUILVO_ERR_LOG_DIR;
        }
        // Reached only once the folder has passed, so a refused path leaves the earlier folder in
        // use. The folder is not part of TConfig, so operations do not pin it.
        processLog().setFolder(folder.empty() ? folder : absoluteFolder(folder));
        QX_LOG(2, kTagApi, "setLogDir,path:%s", folder.c_str());
        return QUILVO_OK;
    });
}

// Hands both pointers on as they are; user is neither read nor freed here.
int setLogCallback(QuilvoLogCallback callback, void *user) {
    return guarded([&] {
        processLog().setSink(callback, user);
        return QUILVO_OK;
    });
}

// Describes the calling thread's last failure, so read it on that thread right after the failed
// call, as quilvo.hpp does when it copies the text into a std::string.
const char *errorDetail(void) { return errorDetailText(); }
