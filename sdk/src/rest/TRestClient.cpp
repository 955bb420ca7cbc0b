/*
 * Takes the server address and account values into the client's own fixed arrays and derives the
 * scheme and the use of SSL from the address. The constructor sets the defaults first and then
 * lets splitAddress change them. The account setters serve both the constructor and later changes,
 * and each signing reads the main account as it stands at that moment.
 */
#include "rest/TRestClient.h"

#include <cstring>

#include "log/Log.h"
#include "text/FixedText.h"
#include "text/HostText.h"

namespace {

constexpr const char *kHttp = "http://";
constexpr const char *kHttps = "https://";

}  // namespace

TRestClient::TRestClient(const char *serverAddr, int port, const char *mainAccountSid,
                         const char *mainAccountToken, const char *subAccountSid,
                         const char *subAccountToken, const char *voipAccount,
                         const char *voipPassword)
    : m_serverPort(port), m_useSsl(true) {
    copyField(m_serverHost, nullptr);
    setMainAccount(mainAccountSid, mainAccountToken);
    setSubAccount(subAccountSid, subAccountToken, voipAccount, voipPassword);
    copyField(m_restVersion, "/2013-12-26");
    copyField(m_scheme, kHttps);
    splitAddress(serverAddr);
    QX_LOG(2, kTagRest,
           hostText("TRestClient::init server处理前:%s,server处理后:%s, port:%d, "
                    "mainaccount:%s,subaccount:%s, voipid:%s")
               .c_str(),
           serverAddr, m_serverHost, m_serverPort, m_mainAccountSid, m_subAccountSid,
           m_voipAccount);
}

// Whatever stands before the scheme is dropped; what follows it, a port or a
// path included, is the host text as it stands.
void TRestClient::splitAddress(const char *serverAddr) {
    if (const char *found = std::strstr(serverAddr, kHttp)) {
        copyField(m_serverHost, found + std::strlen(kHttp));
        copyField(m_scheme, kHttp);
        // Changes together with m_scheme: the scheme goes into the request URI, the flag decides
        // how THttpClient connects.
        m_useSsl = false;
    } else if (const char *secure = std::strstr(serverAddr, kHttps)) {
        copyField(m_serverHost, secure + std::strlen(kHttps));
    } else {
        copyField(m_serverHost, serverAddr);
    }
}

void TRestClient::setMainAccount(const char *accountSid, const char *accountToken) {
    copyField(m_mainAccountSid, accountSid);
    copyField(m_mainAccountToken, accountToken);
}

void TRestClient::setSubAccount(const char *subAccountSid, const char *subAccountToken,
                                const char *voipAccount, const char *voipPassword) {
    copyField(m_subAccountSid, subAccountSid);
    copyField(m_subAccountToken, subAccountToken);
    copyField(m_voipAccount, voipAccount);
    copyField(m_voipPassword, voipPassword);
}
