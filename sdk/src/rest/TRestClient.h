// The client of the platform's REST interface: server address, scheme and
// account values. One instance per process, owned by the exported layer.
#pragma once

class TRestClient {
public:
    TRestClient(const char *serverAddr, int port, const char *mainAccountSid,
                const char *mainAccountToken, const char *subAccountSid,
                const char *subAccountToken, const char *voipAccount, const char *voipPassword);
    TRestClient(const TRestClient &) = delete;
    TRestClient &operator=(const TRestClient &) = delete;

    void setMainAccount(const char *accountSid, const char *accountToken);
    void setSubAccount(const char *subAccountSid, const char *subAccountToken,
                       const char *voipAccount, const char *voipPassword);

    const char *mainAccountSid() const { return m_mainAccountSid; }
    const char *subAccountSid() const { return m_subAccountSid; }
    const char *voipAccount() const { return m_voipAccount; }
    const char *serverHost() const { return m_serverHost; }
    int serverPort() const { return m_serverPort; }
    const char *restVersion() const { return m_restVersion; }
    const char *scheme() const { return m_scheme; }
    bool useSsl() const { return m_useSsl; }

private:
    void splitAddress(const char *serverAddr);

    char m_subAccountSid[33];
    char m_subAccountToken[33];
    char m_voipAccount[33];
    char m_voipPassword[33];
    char m_mainAccountSid[33];
    char m_mainAccountToken[33];
    char m_serverHost[64];
    int m_serverPort;
    char m_restVersion[20];
    char m_scheme[10];
    bool m_useSsl;
};
