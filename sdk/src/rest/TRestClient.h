// The client of the platform's REST interface: server address, scheme and
// account values. One instance per process, owned by the exported layer.
#pragma once

#include "QuilvoRestSDK.h"

class THttpRequest;
namespace retry {
class TRetryCourse;
}
struct Operation;
struct OperationKind;
// A scoped enum has int beneath it unless told otherwise, so this declaration is enough to pass it
// by value.
enum class NameOnTheWire;

class TRestClient {
public:
    TRestClient(const char *serverAddr, int port, const char *mainAccountSid,
                const char *mainAccountToken, const char *subAccountSid,
                const char *subAccountToken, const char *voipAccount, const char *voipPassword);
    // A configuration call changes a copy; operations in flight keep theirs.
    TRestClient(const TRestClient &) = default;
    // A client cannot be overwritten in place, so a changed copy has to take over as an object of
    // its own.
    TRestClient &operator=(const TRestClient &) = delete;

    // Nothing is checked here. An empty id or token shows up at the next operation, which then
    // ends with QUILVO_ERR_SIGN before a request is built.
    void setMainAccount(const char *accountSid, const char *accountToken);
    void setSubAccount(const char *subAccountSid, const char *subAccountToken,
                       const char *voipAccount, const char *voipPassword);

    // The text accessors return pointers into this object: they end with it, and a setter changes
    // the text behind them.
    const char *mainAccountSid() const { return m_mainAccountSid; }
    const char *subAccountSid() const { return m_subAccountSid; }
    const char *voipAccount() const { return m_voipAccount; }
    const char *serverHost() const { return m_serverHost; }
    int serverPort() const { return m_serverPort; }
    const char *restVersion() const { return m_restVersion; }
    const char *scheme() const { return m_scheme; }
    bool useSsl() const { return m_useSsl; }

    // The operations. Each checks its arguments first (the static check, also
    // run by the exported layer when there is no client), then clears its
    // record and runs the common course.
    static int checkQueryAccountInfo(const AccountInfoResult *outData);
    int synQueryAccountInfo(AccountInfoResult *outData) const;
    static int checkCreateSubAccount(const SubAccountResult *outData, const char *appId,
                                     const char *friendlyName);
    int synCreateSubAccount(SubAccountResult *outData, const char *appId,
                            const char *friendlyName) const;
    static int checkQuerySubAccounts(const SubAccountListResult *outData, const char *appId);
    // offset goes out in the request and also caps the entries written. Set outData->subAccounts
    // before the call, either to null or to an array with room for offset entries.
    int synQuerySubAccounts(SubAccountListResult *outData, const char *appId, int startNo,
                            int offset) const;
    static int checkQuerySubAccountByName(const SubAccountResult *outData, const char *appId,
                                          const char *friendlyName);
    // Once the argument check has passed, the return value and the record's statusCode are the
    // same number.
    int synQuerySubAccountByName(SubAccountResult *outData, const char *appId,
                                 const char *friendlyName) const;
    static int checkGetBillRecordsURL(const BillRecordsResult *outData, const char *appId,
                                      const char *date);
    int synGetBillRecordsURL(BillRecordsResult *outData, const char *appId, const char *date,
                             const char *keywords) const;

    static int checkSendTemplateSMS(const TemplateSMSResult *outData, const char *appId,
                                    const char *to, const char *templateId);
    int synSendTemplateSMS(TemplateSMSResult *outData, const char *appId, const char *to,
                           const char *templateId, const char *const *dataArr, int dataCount) const;

    static int checkLandingCalls(const CallResult *outData, const char *appId, const char *to);
    int synLandingCalls(CallResult *outData, const char *appId, const char *to,
                        const char *mediaName, const char *mediaTxt, int playTimes,
                        const char *displayNum, const char *respUrl, const char *userData,
                        const char *txtSpeed, const char *txtVolume, const char *txtPitch,
                        const char *txtBgsound, const char *playMode) const;

    static int checkVoiceVerifyCode(const CallResult *outData, const char *appId, const char *to,
                                    const char *verifyCode);
    int synVoiceVerifyCode(CallResult *outData, const char *appId, const char *to,
                           const char *verifyCode, int playTimes, const char *displayNum,
                           const char *respUrl, const char *lang, const char *welcomePrompt,
                           const char *playVerifyCode, const char *maxCallTime) const;

    static int checkIvrDial(const IvrDialResult *outData, const char *appId, const char *number);
    int synIvrDial(IvrDialResult *outData, const char *appId, const char *number,
                   const char *userdata, bool record, const char *disnumber) const;

private:
    void splitAddress(const char *serverAddr);
    // The common course from signing to the summary line.
    int runOperation(const Operation &op) const;
    struct TTry;
    int prepare(const Operation &op, TTry &attempt) const;
    void send(const Operation &op, const retry::TRetryCourse &course, TTry &attempt) const;
    int conclude(const Operation &op, const TTry &attempt) const;
    int buildRequest(const Operation &op, const char *sig, const char *auth,
                     THttpRequest &request) const;
    // Create and query-by-name: checks, clearing and the course in one.
    int runSubAccountByName(const OperationKind &kind, NameOnTheWire form,
                            SubAccountResult *outData, const char *appId,
                            const char *friendlyName) const;

    char m_subAccountSid[33];
    char m_subAccountToken[33];
    char m_voipAccount[33];
    char m_voipPassword[33];
    // 32 characters and a terminator. Signing relies on this limit: id, token and timestamp make
    // at most 32 + 32 + 14 = 78 bytes for its 100-byte buffer. The id, a colon and the timestamp
    // make 47, which is 64 characters in Base64 and fits kAuthSize.
    char m_mainAccountSid[33];
    char m_mainAccountToken[33];
    // Holds 63 characters and a terminator, counting a port or path that was part of the address.
    char m_serverHost[64];
    int m_serverPort;
    // Begins with a slash, because buildRequest appends it directly after the port digits.
    char m_restVersion[20];
    char m_scheme[10];
    bool m_useSsl;
};
