/*
 * QuilvoRestSDK: client library for the platform's REST interface.
 *
 * Usage: init() with the server address and port, setAccount() with the main
 * account, setAppId() with the application id, then one call per operation.
 * Every function returns 0 on success or an error code (see docs/errors.md);
 * an operation also stores its code in the record's statusCode.
 *
 * Texts are zero-terminated byte strings in the host code page (GBK on
 * Linux, the system's ANSI code page on Windows, unless setCodePage() says
 * otherwise). The library copies every text it is given;
 * it keeps no pointer to a caller's string, record or array after a call.
 *
 * Threads: every function may be called from any thread at any time. The
 * operations may run at the same time from any number of threads, each with
 * its own record. An operation takes the configuration as it stands when the
 * operation starts (server, account, application id, trusted authorities,
 * code page, timeout, keep-alive, proxy, retries, log level) and keeps it
 * to its end:
 * a configuration call made meanwhile, init and unInit included, changes only
 * the operations that start after it returns. Where the lines go is not kept
 * so: after setLogDir or setLogCallback returns, every line, a running
 * operation's too, goes to the new place, and a replaced callback is never
 * called again. Configuration calls from several threads take effect one
 * after the other. Each log line is written whole; the TLS sessions and the
 * idle connections the operations share are guarded by the library.
 */
#ifndef QUILVO_REST_SDK_H
#define QUILVO_REST_SDK_H

#define QUILVO_VERSION_MAJOR 1
#define QUILVO_VERSION_MINOR 0
#define QUILVO_VERSION_PATCH 0

#ifndef __cplusplus
#include <stdbool.h>
#endif

/* On Windows the exports come from the library's .def file; elsewhere every
 * other symbol is hidden. */
#if defined(QUILVO_BUILDING_LIBRARY) && !defined(_WIN32)
#define QUILVO_API __attribute__((visibility("default")))
#else
#define QUILVO_API
#endif

/* The calling convention of every function: cdecl (the caller pops the
 * arguments). On 32-bit Windows a host must declare it so, e.g. in C#
 * [DllImport("QuilvoRestSDK.dll", CallingConvention = CallingConvention.Cdecl)];
 * on 64-bit Windows and elsewhere there is only the one convention. */
#if defined(_WIN32)
#define QUILVO_CALL __cdecl
#else
#define QUILVO_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error codes ------------------------------------------------------ */

#define QUILVO_OK 0
/* Operations. */
#define QUILVO_ERR_NULL 171300         /* a mandatory argument is null or empty */
#define QUILVO_ERR_SIGN 171301         /* main account id or token not set */
#define QUILVO_ERR_HTTP_REQUEST 171302 /* no connection, TLS or send failure */
#define QUILVO_ERR_NO_RESPONSE 171305  /* reply body has no Response element */
#define QUILVO_ERR_CODING 171311       /* the request could not be serialised */
/* Configuration. */
#define QUILVO_ERR_NO_CLIENT 172001 /* no init() before this call */
#define QUILVO_ERR_REST_ADDR 172004
#define QUILVO_ERR_REST_PORT 172005
#define QUILVO_ERR_ACCOUNT_SID 172006
#define QUILVO_ERR_ACCOUNT_TOKEN 172007
#define QUILVO_ERR_SUB_ACCOUNT_SID 172008
#define QUILVO_ERR_SUB_ACCOUNT_TOKEN 172009
#define QUILVO_ERR_VOIP_ACCOUNT 172010
#define QUILVO_ERR_VOIP_PASSWORD 172011
#define QUILVO_ERR_APP_ID 172012
#define QUILVO_ERR_CA_FILE 172013
#define QUILVO_ERR_CODE_PAGE 172014
#define QUILVO_ERR_TIMEOUT 172015
#define QUILVO_ERR_KEEP_ALIVE 172016 /* setKeepAlive: negative */
#define QUILVO_ERR_INTERNAL 172017   /* out of memory inside the library */
#define QUILVO_ERR_LOG_DIR 172018    /* setLogDir: not a writable folder */
#define QUILVO_ERR_PROXY 172019      /* setProxy: malformed proxy URL */
#define QUILVO_ERR_RETRY 172020      /* setRetry: invalid attempts or delays */
/* Any other code is an HTTP status other than 200 or the platform's own
 * statusCode. */

/* ---- Result records ----------------------------------------------------
 * Every record starts with statusCode (the call's result) and statusMsg
 * (the platform's message in the host code page, or a fixed failure text).
 * Text fields always end with a zero byte; longer values are cut. */

/* queryAccountInfo(): the main account. Texts from the reply stay UTF-8. */
typedef struct AccountInfoResult {
    int statusCode;
    char statusMsg[256];
    char dateCreated[20];
    char dateUpdated[20];
    char friendlyName[65];
    int type;
    int status;
    double balance;
    char reserved[8]; /* cleared, never filled */
} AccountInfoResult;

/* One sub-account, as listed by getSubAccounts(). */
typedef struct SubAccountInfo {
    char subAccountSid[33];
    char subToken[33];
    char voipAccount[33];
    char voipPwd[33];
    char dateCreated[20];
    char friendlyName[65];
} SubAccountInfo;

/* createSubAccount() and querySubAccount(): the status fields followed by
 * the fields of one SubAccountInfo. friendlyName is the caller's argument. */
typedef struct SubAccountResult {
    int statusCode;
    char statusMsg[256];
    char subAccountSid[33];
    char subToken[33];
    char voipAccount[33];
    char voipPwd[33];
    char dateCreated[20];
    char friendlyName[65];
} SubAccountResult;

/* getSubAccounts(): count is what the reply reports; at most `offset`
 * entries of the caller's array subAccounts are written. */
typedef struct SubAccountListResult {
    int statusCode;
    char statusMsg[256];
    int count;
    SubAccountInfo *subAccounts;
} SubAccountListResult;

/* billRecords(): where the bill records can be downloaded. */
typedef struct BillRecordsResult {
    int statusCode;
    char statusMsg[256];
    char downurl[512];
    char token[128];
} BillRecordsResult;

/* sendTemplateSMS(). */
typedef struct TemplateSMSResult {
    int statusCode;
    char statusMsg[256];
    char dateCreated[20];
    char smsMessageSid[33];
} TemplateSMSResult;

/* landingCall() and voiceVerify(). */
typedef struct CallResult {
    int statusCode;
    char statusMsg[256];
    char dateCreated[20];
    char callSid[33];
} CallResult;

/* ivrDial(). */
typedef struct IvrDialResult {
    int statusCode;
    char statusMsg[256];
    char callSid[33];
} IvrDialResult;

/* ---- Configuration ---------------------------------------------------- */

/* Creates the client for the server at rest_addr ("https://host",
 * "http://host" or a bare host, meaning https) and rest_port, replacing and
 * releasing any earlier client. Clears the application id; account values
 * must be set again. Returns 0, QUILVO_ERR_REST_ADDR (null or empty) or
 * QUILVO_ERR_REST_PORT (0 or negative). */
QUILVO_API int QUILVO_CALL init(const char *rest_addr, int rest_port);

/* Destroys the client. Always 0, also without a client. Keeps the
 * application id, the log level and the log file. */
QUILVO_API int QUILVO_CALL unInit(void);

/* Sets the main account that signs every request (32 characters kept of
 * each). The token is never sent or logged. Returns 0,
 * QUILVO_ERR_ACCOUNT_SID, QUILVO_ERR_ACCOUNT_TOKEN (null or empty) or,
 * after these checks, QUILVO_ERR_NO_CLIENT. */
QUILVO_API int QUILVO_CALL setAccount(const char *AccountSid, const char *AccountToken);

/* Stores sub-account values (32 characters kept of each); no operation uses
 * them. SubAccountSid and SubAccountToken must not be null or empty, the
 * VoIP values not null (empty is accepted). Returns 0, one of
 * QUILVO_ERR_SUB_ACCOUNT_SID .. QUILVO_ERR_VOIP_PASSWORD or, after these
 * checks, QUILVO_ERR_NO_CLIENT. */
QUILVO_API int QUILVO_CALL setSubAccount(const char *SubAccountSid, const char *SubAccountToken,
                             const char *VoIPAccount, const char *VoIPPassword);

/* Sets the application id (63 characters kept) used by every operation but
 * queryAccountInfo(). Needs no client, but init() clears it. Returns 0 or
 * QUILVO_ERR_APP_ID (null or empty). */
QUILVO_API int QUILVO_CALL setAppId(const char *appId);

/* Sets the log level: a message is logged when the level exceeds its
 * threshold (1 to 4). Default 5 logs everything; 1 or less only the lines
 * without threshold. Any value is accepted. Always 0. */
QUILVO_API int QUILVO_CALL setLogLevel(int level);

/* Trusts the certificate authorities of the PEM file at path for TLS. Null
 * or empty returns to the system's trust: on Linux OpenSSL's default paths
 * (SSL_CERT_FILE, SSL_CERT_DIR), on Windows the ROOT certificate store plus
 * the file SSL_CERT_FILE names.
 * The authorities are loaded once, at the next exchange, and kept: call again
 * after changing the file. Returns 0 or QUILVO_ERR_CA_FILE (missing, or holds
 * no certificate; the previous setting stays). */
QUILVO_API int QUILVO_CALL setCaFile(const char *path);

/* Sets the host code page: on Linux an iconv name such as "CP936" (the
 * default) or "UTF-8"; on Windows a name such as "GBK", "CP936", "GB18030",
 * "BIG5", "UTF-8" or "CP_ACP" (the default: the system's ANSI code page).
 * Applies to every text the library takes or returns. Returns 0 or
 * QUILVO_ERR_CODE_PAGE (null, empty or unknown). */
QUILVO_API int QUILVO_CALL setCodePage(const char *name);

/* Bounds one exchange with the server, connect to the last byte of the
 * reply, to ms milliseconds; 0 means no limit. Default 30000. With retries
 * (setRetry) it bounds the whole operation, tries and waits. Returns 0 or
 * QUILVO_ERR_TIMEOUT (negative). */
QUILVO_API int QUILVO_CALL setTimeout(int ms);

/* A static English sentence saying what code means, in the manner of
 * strerror: never null, never to be freed, the same pointer for the same
 * code, and safe to call from any thread at any time (it reads constant
 * tables only). Covers every code above, HTTP statuses (100 to 599) and,
 * with one sentence, the platform's own codes (any other positive code). */
QUILVO_API const char *QUILVO_CALL errorText(int code);

/* Keeps idle connections for the next operations: with seconds above 0 each
 * request says "Connection:keep-alive" and up to 8 idle connections per host
 * and port are kept for at most that many seconds (a TLS one for the trusted
 * authorities it was verified under). 0, the default, sends
 * "Connection:close" and opens one connection per operation. A kept
 * connection the server has closed is noticed before the request is
 * written; only queryAccountInfo() is sent again, once, on a fresh
 * connection when a kept one closes before any byte of its reply. A kept
 * connection found dead before any byte of a request left it is dialled
 * again for every operation. init(),
 * unInit() and every setKeepAlive() close the idle connections. Returns 0 or
 * QUILVO_ERR_KEEP_ALIVE (negative). */
QUILVO_API int QUILVO_CALL setKeepAlive(int seconds);

/* Sends every operation through the HTTP proxy at url,
 * "http://[user:password@]host:port" (a trailing "/" is allowed; user and
 * password are percent-decoded; host may be a name, an IPv4 address or an
 * IPv6 address in brackets). An https server is reached through a
 * "CONNECT host:port" tunnel, inside which TLS checks the server's own
 * certificate and name as without a proxy; an http server's request goes to
 * the proxy. With a user, "Proxy-Authorization: Basic" goes to the proxy
 * (never into the log). A proxy that refuses the tunnel ends the operation
 * with its HTTP status (407: wrong or missing credentials); one that cannot
 * be reached gives QUILVO_ERR_HTTP_REQUEST. The time bound of setTimeout()
 * covers the proxy's part. No environment variable is read. Null or empty:
 * no proxy (the default). Closes the idle connections. Returns 0 or
 * QUILVO_ERR_PROXY (malformed, another scheme, no port, a control
 * character; the previous setting stays). */
QUILVO_API int setProxy(const char *url);

/* The folder the rolling log files QuilvoRestSDK_<n>.log go to (a relative
 * path is taken against the working directory of this call); null or
 * empty: the working directory (the default). Takes effect from the next
 * line: the open file is closed and the new folder's files are numbered from
 * 1 (file 1 is truncated, as at the first line of a process). The same
 * folder again changes nothing. Returns 0 or QUILVO_ERR_LOG_DIR (missing,
 * not a folder, or no file can be created in it; the previous setting
 * stays). */
QUILVO_API int setLogDir(const char *path);

/* The threshold a log function is given for a line written at every level. */
#define QUILVO_LOG_ALWAYS 0

/* A host's log function: threshold is the line's (1 to 4, or
 * QUILVO_LOG_ALWAYS), tag "QuilvoRestClient" or "RestClient", line the
 * message exactly as the log file would hold it after the time and the tag
 * (the same bytes: UTF-8 where the host text converted; no CR LF). */
typedef void (*QuilvoLogCallback)(int threshold, const char *tag, const char *line, void *user);

/* While callback is set, every line that would be written to the log file
 * goes to callback(threshold, tag, line, user) instead, on the thread that
 * logs it, one whole line per call and never two calls at once; the log
 * level filters as before. The strings are valid during the call only. The
 * callback must not call this library: such a call returns
 * QUILVO_ERR_NO_CLIENT and does nothing. Null restores the file (the one
 * open before, if any). Once this returns, the previous callback is not
 * running and is not called again. Always 0. */
QUILVO_API int setLogCallback(QuilvoLogCallback callback, void *user);

/* Why the calling thread's last call that returns a code did not succeed:
 * for an operation the resolver's or the system's error text ("Connection
 * refused"), "timed out after N ms", the certificate check's result, the
 * proxy's status line, "HTTP status 503", or the platform's code and
 * statusMsg; for an argument error the argument's name. An empty text after
 * a success, whatever the log level. Thread-local, in the host code page,
 * never null, never to be freed; valid until the thread's next call of this
 * library that returns a code. */
QUILVO_API const char *errorDetail(void);

/* How far the request of the calling thread's last operation got, for a
 * host that must know whether the platform may have acted on a failure:
 *
 *   QUILVO_REQUEST_NONE       no operation yet, or the last one ended before
 *                             any exchange (an argument error, no client,
 *                             QUILVO_ERR_SIGN, QUILVO_ERR_CODING)
 *   QUILVO_REQUEST_NOT_SENT   no byte of the request was written to the
 *                             server or into the proxy's tunnel: the name did
 *                             not resolve, the connection was refused or timed
 *                             out, the proxy refused CONNECT, the TLS
 *                             handshake or the certificate check failed
 *   QUILVO_REQUEST_MAYBE_SENT bytes of the request left but no complete reply
 *                             was read (a reset, a close without a reply, a
 *                             reply cut short, the time bound): the platform
 *                             may have acted
 *   QUILVO_REQUEST_ANSWERED   a complete reply was read, whatever its status
 *
 * A kept connection found dead before any byte of the request left it is
 * dialled again, and the state is the new connection's. After retries
 * (setRetry) it is the last try's. Thread-local, like errorDetail(): valid
 * until the thread's next operation. */
#define QUILVO_REQUEST_NONE 0
#define QUILVO_REQUEST_NOT_SENT 1
#define QUILVO_REQUEST_MAYBE_SENT 2
#define QUILVO_REQUEST_ANSWERED 3
QUILVO_API int QUILVO_CALL lastRequestState(void);

/* 1 when the calling thread's last operation got a complete reply that
 * refused the request without acting on it: the platform's own statusCode
 * in an HTTP 200 reply, HTTP 429 (returned as QUILVO_ERR_HTTP_REQUEST, as a
 * status the library does not decode), or 503 with a Retry-After header.
 * 0 otherwise. With lastRequestState() it tells a host what it may send
 * again: a request NOT_SENT or refused cannot have acted; any other failure
 * after bytes left is unknown. */
QUILVO_API int QUILVO_CALL lastRequestRefused(void);

/* Tries an operation up to `attempts` times (1, the default: no retry), and
 * only after a try that cannot have acted: one whose request was not sent
 * (QUILVO_REQUEST_NOT_SENT), or whose reply was HTTP 429, or 503 with a
 * Retry-After header. Never after a request that may have reached the
 * platform, nor after any other status (a gateway's 502 or 504 may follow a
 * request the platform got). Before try n+1 it waits a random time between
 * 0 and firstDelayMs * 2^(n-1), at most maxDelayMs; a Retry-After of seconds
 * or an HTTP date is waited instead, also at most maxDelayMs. The whole
 * operation, tries and waits, stays within the time bound of setTimeout():
 * no try starts whose wait would end past it. Each retry logs one line at
 * threshold 2 with the try's number, the wait and the reason; errorDetail()
 * of a final failure ends with the number of tries made. Returns 0 or
 * QUILVO_ERR_RETRY (attempts below 1 or above 10, a negative delay, or
 * firstDelayMs above maxDelayMs; the previous setting stays). */
QUILVO_API int QUILVO_CALL setRetry(int attempts, int firstDelayMs, int maxDelayMs);

/* The library's own version, "MAJOR.MINOR.PATCH", as it was built: a host
 * compares it with the QUILVO_VERSION_* macros of the header it was
 * compiled with. Static, never null, safe from any thread at any time. */
QUILVO_API const char *libraryVersion(void);

/* ---- Operations --------------------------------------------------------
 * Each fills the caller's record and returns its statusCode. A null record
 * or a missing mandatory argument returns QUILVO_ERR_NULL and leaves the
 * record untouched; so does QUILVO_ERR_NO_CLIENT (no init()). All but
 * queryAccountInfo() need setAppId(). */

/* The main account's name, dates, type, status and balance. */
QUILVO_API int QUILVO_CALL queryAccountInfo(AccountInfoResult *outData);

/* Creates a sub-account named friendlyName (sent as UTF-8). */
QUILVO_API int QUILVO_CALL createSubAccount(SubAccountResult *outData, const char *friendlyName);

/* Lists one page of sub-accounts from startNo into outData->subAccounts,
 * which must hold at least `offset` entries (or be null). */
QUILVO_API int QUILVO_CALL getSubAccounts(SubAccountListResult *outData, int startNo, int offset);

/* Looks up the sub-account named friendlyName. */
QUILVO_API int QUILVO_CALL querySubAccount(SubAccountResult *outData, const char *friendlyName);

/* The download address of the bill records for date; keywords may be null. */
QUILVO_API int QUILVO_CALL billRecords(BillRecordsResult *outData, const char *date, const char *keywords);

/* Sends template templateId to `to` with dataCount data texts from dataArr
 * (null: no data element; its entries are sent as UTF-8). */
QUILVO_API int QUILVO_CALL sendTemplateSMS(TemplateSMSResult *outData, const char *to, const char *templateId,
                               const char *const *dataArr, int dataCount);

/* Calls `to` and plays mediaName or mediaTxt playTimes times. Null optional
 * texts are left out of the request; mediaName and mediaTxt go as UTF-8. */
QUILVO_API int QUILVO_CALL landingCall(CallResult *outData, const char *to, const char *mediaName,
                           const char *mediaTxt, int playTimes, const char *displayNum,
                           const char *respUrl, const char *userData, const char *txtSpeed,
                           const char *txtVolume, const char *txtPitch, const char *txtBgsound,
                           const char *playMode);

/* Calls `to` and speaks verifyCode playTimes times. playVerifyCode is
 * accepted and not sent. The code never appears in the log. */
QUILVO_API int QUILVO_CALL voiceVerify(CallResult *outData, const char *to, const char *verifyCode,
                           int playTimes, const char *displayNum, const char *respUrl,
                           const char *lang, const char *welcomePrompt, const char *playVerifyCode,
                           const char *maxCallTime);

/* IVR outbound dial of number; userdata and disnumber may be null. */
QUILVO_API int QUILVO_CALL ivrDial(IvrDialResult *outData, const char *number, const char *userdata,
                       bool record, const char *disnumber);

#ifdef __cplusplus
}
#endif

#endif /* QUILVO_REST_SDK_H */
