#include "api/ErrorTable.h"

#include "QuilvoRestSDK.h"

namespace {

// Shared by the rows whose code can come from any operation. The QUILVO_ERR_NO_CLIENT row spells
// the phrase out, since a named array cannot be joined to a longer literal.
constexpr char kOperations[] = "every operation";

constexpr ErrorEntry kLibraryErrors[] = {
    {QUILVO_OK, "QUILVO_OK", "every function", "Success.", ""},
    {QUILVO_ERR_NULL, "QUILVO_ERR_NULL", kOperations,
     "A mandatory argument is null or empty (the record, a text the operation needs, an entry "
     "of the data array, or the application id); the record is left untouched.",
     "Pass every mandatory argument; call setAppId after init."},
    {QUILVO_ERR_SIGN, "QUILVO_ERR_SIGN", kOperations,
     "The request could not be signed because no main account id or token is set; nothing was "
     "sent.",
     "Call setAccount after init."},
    {QUILVO_ERR_HTTP_REQUEST, "QUILVO_ERR_HTTP_REQUEST", kOperations,
     "No exchange with the server: the host (or the proxy) did not resolve, the connection was "
     "refused or timed out, TLS or its certificate check failed, or the reply was not HTTP (or "
     "had a status the library does not decode, such as 429).",
     "Check the address and port given to init, the proxy (setProxy), the network, the CA "
     "bundle (setCaFile) and the time bound (setTimeout); errorDetail() and the log give the "
     "reason (the resolver's or the system's text, the time bound, or the certificate check's "
     "result); lastRequestState() says whether the request may have reached the platform."},
    {QUILVO_ERR_NO_RESPONSE, "QUILVO_ERR_NO_RESPONSE", kOperations,
     "The server answered HTTP 200 but its body is not XML with a Response root.",
     "The address probably points at another service."},
    {QUILVO_ERR_CODING, "QUILVO_ERR_CODING", kOperations,
     "The request could not be serialised because it would not fit its buffer or the host given "
     "to init holds a line break; nothing was sent.",
     "Shorten the texts passed to the operation; check the address given to init."},
    {QUILVO_ERR_NO_CLIENT, "QUILVO_ERR_NO_CLIENT", "setAccount, setSubAccount, every operation",
     "There is no client: init was not called, failed, or unInit came after it; the record is "
     "left untouched.",
     "Call init first."},
    {QUILVO_ERR_REST_ADDR, "QUILVO_ERR_REST_ADDR", "init", "The server address is null or empty.",
     "Pass the server's address, such as \"https://host\"."},
    {QUILVO_ERR_REST_PORT, "QUILVO_ERR_REST_PORT", "init", "The server port is 0 or negative.",
     "Pass the server's port."},
    {QUILVO_ERR_ACCOUNT_SID, "QUILVO_ERR_ACCOUNT_SID", "setAccount",
     "The main account id is null or empty.", "Pass the main account id."},
    {QUILVO_ERR_ACCOUNT_TOKEN, "QUILVO_ERR_ACCOUNT_TOKEN", "setAccount",
     "The main account token is null or empty.", "Pass the main account token."},
    {QUILVO_ERR_SUB_ACCOUNT_SID, "QUILVO_ERR_SUB_ACCOUNT_SID", "setSubAccount",
     "The sub-account id is null or empty.", "Pass the sub-account id."},
    {QUILVO_ERR_SUB_ACCOUNT_TOKEN, "QUILVO_ERR_SUB_ACCOUNT_TOKEN", "setSubAccount",
     "The sub-account token is null or empty.", "Pass the sub-account token."},
    {QUILVO_ERR_VOIP_ACCOUNT, "QUILVO_ERR_VOIP_ACCOUNT", "setSubAccount",
     "The VoIP account is null (an empty text is accepted).", "Pass a text, empty if need be."},
    {QUILVO_ERR_VOIP_PASSWORD, "QUILVO_ERR_VOIP_PASSWORD", "setSubAccount",
     "The VoIP password is null (an empty text is accepted).", "Pass a text, empty if need be."},
    {QUILVO_ERR_APP_ID, "QUILVO_ERR_APP_ID", "setAppId", "The application id is null or empty.",
     "Pass the application id."},
    {QUILVO_ERR_CA_FILE, "QUILVO_ERR_CA_FILE", "setCaFile",
     "The CA file does not exist or holds no PEM certificate; the previous setting stays.",
     "Pass a readable PEM bundle, or null for the system's authorities."},
    {QUILVO_ERR_CODE_PAGE, "QUILVO_ERR_CODE_PAGE", "setCodePage",
     "The code page name is null, empty or unknown to iconv; the previous setting stays.",
     "Pass an iconv name such as \"CP936\" or \"UTF-8\"."},
    {QUILVO_ERR_TIMEOUT, "QUILVO_ERR_TIMEOUT", "setTimeout",
     "The time bound is negative; the previous setting stays.",
     "Pass 0 for no limit or a number of milliseconds."},
    {QUILVO_ERR_KEEP_ALIVE, "QUILVO_ERR_KEEP_ALIVE", "setKeepAlive",
     "The keep-alive time is negative; the previous setting stays.",
     "Pass 0 for one connection per call or a number of seconds."},
    {QUILVO_ERR_INTERNAL, "QUILVO_ERR_INTERNAL", "every function",
     "The library ran out of memory during the call; a record may hold a partial result.",
     "Free memory and retry."},
    {QUILVO_ERR_LOG_DIR, "QUILVO_ERR_LOG_DIR", "setLogDir",
     "The log folder does not exist, is not a folder, or no file can be created in it; the "
     "previous setting stays.",
     "Create the folder or pick a writable one; errorDetail() gives the system's reason."},
    {QUILVO_ERR_PROXY, "QUILVO_ERR_PROXY", "setProxy",
     "The proxy URL is not \"http://[user:password@]host:port\": another scheme, no host or "
     "port, a bad percent escape, or a control character; the previous setting stays.",
     "Pass a URL of that form, or null for no proxy; errorDetail() names the fault."},
    {QUILVO_ERR_RETRY, "QUILVO_ERR_RETRY", "setRetry",
     "The retry setting is invalid: attempts below 1 or above 10, a negative delay, or a first "
     "delay above the longest; the previous setting stays.",
     "Pass 1 to 10 attempts (1: no retry) and 0 <= firstDelayMs <= maxDelayMs."},
};

}  // namespace

// errorText() gives this for a code from 100 to 599 when getStatusErrorText() returns null. The
// extern declarations in the header give these const arrays external linkage; without them each
// would be private to this unit and errorText() would not link.
const char kOtherHttpStatusText[] =
    "An HTTP status from the server other than 200, where only 200 means success.";
// Chosen for a positive code outside 100 to 599 that has no row in the table, such as 600.
const char kPlatformCodeText[] =
    "The platform refused the request with its own code; statusMsg carries its explanation.";
// Chosen for zero or a negative code once the table has no row for it.
const char kUnknownCodeText[] = "Not a code that this library returns.";

ErrorTable libraryErrors() {
    // The count follows the rows by itself: if an entry takes 40 bytes, the 23 rows take 920, and
    // 920 / 40 gives 23.
    return {kLibraryErrors, sizeof kLibraryErrors / sizeof kLibraryErrors[0]};
}

// A linear search where the first match wins, so a second row with the same code would never be
// found.
const ErrorEntry *findLibraryError(int code) {
    // Bound by reference because the entry's address is returned; the address of a copy would
    // dangle.
    for (const ErrorEntry &entry : kLibraryErrors) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}
