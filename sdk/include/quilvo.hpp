// quilvo.hpp: a header-only C++17 wrapper over the C interface of
// QuilvoRestSDK.h. std::string in and out, std::vector for the data texts and
// the sub-account list, results that carry either the record or the error.
//
//   quilvo::Settings settings;
//   settings.server = "https://127.0.0.1"; settings.port = 8883;
//   settings.account = "AC..."; settings.token = "..."; settings.appId = "APP...";
//   quilvo::Client client(settings);          // init, throws quilvo::Failure
//   auto sms = client.sendTemplateSMS("13800000000", "1", {"123456", "5"});
//   if (!sms) std::cerr << sms.error().code.message() << " " << sms.error().statusMsg;
//   else std::cout << sms->smsMessageSid;
//
// The library keeps one client per process: one quilvo::Client may exist at
// a time (a second constructor throws std::logic_error). Its constructor
// applies every setting, defaults included, so nothing carries over from an
// earlier Client; its destructor calls unInit(). Operations may run from
// several threads at once; construction and destruction must not overlap
// them. Texts are in Settings::codePage, UTF-8 by default; the platform's
// own reply values (ids, dates, the account's and the list's names) come back
// as UTF-8 whatever the code page.
#ifndef QUILVO_HPP
#define QUILVO_HPP

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "QuilvoRestSDK.h"

namespace quilvo {

// ---- errors ---------------------------------------------------------------

// The library's codes as std::error_code; message() is errorText().
class ErrorCategory : public std::error_category {
public:
    const char *name() const noexcept override { return "quilvo"; }
    std::string message(int code) const override { return ::errorText(code); }
};

inline const std::error_category &category() {
    static const ErrorCategory instance;
    return instance;
}

inline std::error_code makeErrorCode(int code) { return std::error_code(code, category()); }

// How far a failed operation's request got (lastRequestState()).
enum class RequestState {
    none = QUILVO_REQUEST_NONE,
    notSent = QUILVO_REQUEST_NOT_SENT,
    maybeSent = QUILVO_REQUEST_MAYBE_SENT,
    answered = QUILVO_REQUEST_ANSWERED,
};

struct Error {
    std::error_code code;   // the library's return value; code.message() is its text
    std::string statusMsg;  // the record's statusMsg, empty for a setting
    std::string detail;     // why this thread's last operation failed, when known
    RequestState requestState = RequestState::none;  // none for a setting
    // The reply refused the request without acting on it (lastRequestRefused()):
    // like notSent, safe to send again; after maybeSent the platform may have acted.
    bool refused = false;
};

// Thrown by the Client's constructor and by Result::value() on a failure.
class Failure : public std::system_error {
public:
    Failure(const std::string &operation, Error error)
        : std::system_error(error.code, describe(operation, error)), m_error(std::move(error)) {}
    const Error &error() const noexcept { return m_error; }

private:
    static std::string describe(const std::string &operation, const Error &error) {
        std::string text = operation + " failed";
        if (!error.statusMsg.empty()) text += " (" + error.statusMsg + ")";
        if (!error.detail.empty()) text += " [" + error.detail + "]";
        return text;
    }
    Error m_error;
};

// The record of a successful operation, or its Error.
template <class T>
class Result {
public:
    Result(const char *operation, T value) : m_operation(operation), m_value(std::move(value)) {}
    Result(const char *operation, Error error) : m_operation(operation), m_value(std::move(error)) {}

    bool ok() const noexcept { return m_value.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // The record; throws Failure when the operation failed.
    const T &value() const {
        if (!ok()) throw Failure(m_operation, std::get<Error>(m_value));
        return std::get<T>(m_value);
    }
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }

    // The error; a default Error (code 0) after a success.
    const Error &error() const noexcept {
        static const Error none{};
        return ok() ? none : *std::get_if<Error>(&m_value);
    }

private:
    const char *m_operation;
    std::variant<T, Error> m_value;
};

// ---- records --------------------------------------------------------------

struct AccountInfo {
    int statusCode = 0;
    std::string statusMsg, dateCreated, dateUpdated, friendlyName;
    int type = 0;
    int status = 0;
    double balance = 0;
};

struct SubAccountInfo {
    std::string subAccountSid, subToken, voipAccount, voipPwd, dateCreated, friendlyName;
};

// createSubAccount() and querySubAccount(); friendlyName is the caller's.
struct SubAccount : SubAccountInfo {
    int statusCode = 0;
    std::string statusMsg;
};

// One page: count as the reply reports it, subAccounts as many as fitted.
struct SubAccountList {
    int statusCode = 0;
    std::string statusMsg;
    int count = 0;
    std::vector<SubAccountInfo> subAccounts;
};

struct BillRecords {
    int statusCode = 0;
    std::string statusMsg, downurl, token;
};

struct TemplateSms {
    int statusCode = 0;
    std::string statusMsg, dateCreated, smsMessageSid;
};

// landingCall() and voiceVerify().
struct Call {
    int statusCode = 0;
    std::string statusMsg, dateCreated, callSid;
};

struct IvrDial {
    int statusCode = 0;
    std::string statusMsg, callSid;
};

// ---- settings and options -------------------------------------------------

using OptionalText = std::optional<std::string>;  // nullopt: left out of the request

struct Settings {
    std::string server;  // "https://host", "http://host" or a bare host (https)
    int port = 0;
    std::string account, token;
    std::string appId;           // empty: not set (only queryAccountInfo works)
    std::string caFile;          // empty: OpenSSL's default authorities
    std::string codePage = "UTF-8";
    int timeoutMs = 30000;       // 0: no limit
    int keepAliveSeconds = 0;    // 0: one connection per operation
    std::string proxy;           // "http://[user:password@]host:port"; empty: none
    std::string logDir;          // the log's folder; empty: the working directory
    // setRetry(): tries per operation (1: no retry), the backoff's first and longest delay.
    int retryAttempts = 1;
    int retryFirstDelayMs = 100;
    int retryMaxDelayMs = 2000;
};

struct LandingCallOptions {
    OptionalText mediaName, mediaTxt;
    int playTimes = 1;
    OptionalText displayNum, respUrl, userData, txtSpeed, txtVolume, txtPitch, txtBgsound,
        playMode;
};

struct VoiceVerifyOptions {
    int playTimes = 1;
    OptionalText displayNum, respUrl, lang, welcomePrompt, playVerifyCode, maxCallTime;
};

// ---- conversions from the C records -----------------------------------------

namespace detail {

// A fixed-width field up to its zero byte, never past its width.
template <std::size_t N>
std::string text(const char (&field)[N]) {
    const void *end = std::memchr(field, '\0', N);
    return std::string(field, end ? static_cast<const char *>(end) - field : N);
}

inline const char *orNull(const OptionalText &value) { return value ? value->c_str() : nullptr; }

inline const char *orNull(const std::string &value) {
    return value.empty() ? nullptr : value.c_str();
}

// Why the calling thread's last call failed: read right after that call.
inline std::string lastDetail() { return ::errorDetail(); }

// Record: ::SubAccountInfo or SubAccountResult, which share these fields.
template <class Record>
void fill(quilvo::SubAccountInfo &out, const Record &r) {
    out.subAccountSid = text(r.subAccountSid);
    out.subToken = text(r.subToken);
    out.voipAccount = text(r.voipAccount);
    out.voipPwd = text(r.voipPwd);
    out.dateCreated = text(r.dateCreated);
    out.friendlyName = text(r.friendlyName);
}

inline AccountInfo fromRecord(const AccountInfoResult &r) {
    return {r.statusCode, text(r.statusMsg), text(r.dateCreated), text(r.dateUpdated),
            text(r.friendlyName), r.type, r.status, r.balance};
}

inline quilvo::SubAccountInfo fromEntry(const ::SubAccountInfo &r) {
    quilvo::SubAccountInfo out;
    fill(out, r);
    return out;
}

inline SubAccount fromRecord(const SubAccountResult &r) {
    SubAccount out;
    fill(out, r);
    out.statusCode = r.statusCode;
    out.statusMsg = text(r.statusMsg);
    return out;
}

// entries: the caller's array behind r.subAccounts, `capacity` long.
inline SubAccountList fromRecord(const SubAccountListResult &r,
                                 const std::vector<::SubAccountInfo> &entries) {
    SubAccountList out{r.statusCode, text(r.statusMsg), r.count, {}};
    const std::size_t filled =
        r.count > 0 ? std::min(entries.size(), static_cast<std::size_t>(r.count)) : 0;
    for (std::size_t i = 0; i < filled; ++i) out.subAccounts.push_back(fromEntry(entries[i]));
    return out;
}

inline BillRecords fromRecord(const BillRecordsResult &r) {
    return {r.statusCode, text(r.statusMsg), text(r.downurl), text(r.token)};
}

inline TemplateSms fromRecord(const TemplateSMSResult &r) {
    return {r.statusCode, text(r.statusMsg), text(r.dateCreated), text(r.smsMessageSid)};
}

inline Call fromRecord(const CallResult &r) {
    return {r.statusCode, text(r.statusMsg), text(r.dateCreated), text(r.callSid)};
}

inline IvrDial fromRecord(const IvrDialResult &r) {
    return {r.statusCode, text(r.statusMsg), text(r.callSid)};
}

inline std::atomic<bool> &clientExists() {
    static std::atomic<bool> exists{false};
    return exists;
}

}  // namespace detail

// ---- the client -----------------------------------------------------------

class Client {
public:
    // init() and every setting; throws Failure naming the setting that failed,
    // or std::logic_error while another Client exists.
    explicit Client(const Settings &settings) {
        if (detail::clientExists().exchange(true)) {
            throw std::logic_error(
                "a quilvo::Client exists already: the library keeps one client per process");
        }
        try {
            configure(settings);
        } catch (...) {
            release();
            throw;
        }
    }
    ~Client() { release(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    Result<AccountInfo> queryAccountInfo() const {
        AccountInfoResult rec{};
        return finish("queryAccountInfo", rec, ::queryAccountInfo(&rec));
    }

    Result<SubAccount> createSubAccount(const std::string &friendlyName) const {
        SubAccountResult rec{};
        return finish("createSubAccount", rec, ::createSubAccount(&rec, friendlyName.c_str()));
    }

    Result<SubAccount> querySubAccount(const std::string &friendlyName) const {
        SubAccountResult rec{};
        return finish("querySubAccount", rec, ::querySubAccount(&rec, friendlyName.c_str()));
    }

    // One page of at most `offset` sub-accounts from index startNo.
    Result<SubAccountList> getSubAccounts(int startNo, int offset) const {
        std::vector<::SubAccountInfo> entries(offset > 0 ? static_cast<std::size_t>(offset) : 0);
        SubAccountListResult rec{};
        rec.subAccounts = entries.empty() ? nullptr : entries.data();
        const int code = ::getSubAccounts(&rec, startNo, offset);
        if (code != QUILVO_OK) return {"getSubAccounts", failure(code, rec.statusMsg)};
        return {"getSubAccounts", detail::fromRecord(rec, entries)};
    }

    Result<BillRecords> billRecords(const std::string &date,
                                    const OptionalText &keywords = std::nullopt) const {
        BillRecordsResult rec{};
        return finish("billRecords", rec,
                      ::billRecords(&rec, date.c_str(), detail::orNull(keywords)));
    }

    // No data texts: the request has no data element.
    Result<TemplateSms> sendTemplateSMS(const std::string &to, const std::string &templateId,
                                        const std::vector<std::string> &datas = {}) const {
        std::vector<const char *> pointers;
        for (const std::string &d : datas) pointers.push_back(d.c_str());
        TemplateSMSResult rec{};
        return finish("sendTemplateSMS", rec,
                      ::sendTemplateSMS(&rec, to.c_str(), templateId.c_str(),
                                        pointers.empty() ? nullptr : pointers.data(),
                                        static_cast<int>(pointers.size())));
    }

    Result<Call> landingCall(const std::string &to, const LandingCallOptions &o = {}) const {
        using detail::orNull;
        CallResult rec{};
        return finish("landingCall", rec,
                      ::landingCall(&rec, to.c_str(), orNull(o.mediaName), orNull(o.mediaTxt),
                                    o.playTimes, orNull(o.displayNum), orNull(o.respUrl),
                                    orNull(o.userData), orNull(o.txtSpeed), orNull(o.txtVolume),
                                    orNull(o.txtPitch), orNull(o.txtBgsound),
                                    orNull(o.playMode)));
    }

    Result<Call> voiceVerify(const std::string &to, const std::string &verifyCode,
                             const VoiceVerifyOptions &o = {}) const {
        using detail::orNull;
        CallResult rec{};
        return finish("voiceVerify", rec,
                      ::voiceVerify(&rec, to.c_str(), verifyCode.c_str(), o.playTimes,
                                    orNull(o.displayNum), orNull(o.respUrl), orNull(o.lang),
                                    orNull(o.welcomePrompt), orNull(o.playVerifyCode),
                                    orNull(o.maxCallTime)));
    }

    Result<IvrDial> ivrDial(const std::string &number, const OptionalText &userdata = std::nullopt,
                            bool record = false,
                            const OptionalText &disnumber = std::nullopt) const {
        IvrDialResult rec{};
        return finish("ivrDial", rec,
                      ::ivrDial(&rec, number.c_str(), detail::orNull(userdata), record,
                                detail::orNull(disnumber)));
    }

private:
    static void check(const char *setting, int code) {
        if (code != QUILVO_OK) {
            throw Failure(setting, Error{makeErrorCode(code), {}, detail::lastDetail()});
        }
    }

    static void configure(const Settings &s) {
        using detail::orNull;
        // The log folder first: every later setting may write a line.
        check("setLogDir", ::setLogDir(orNull(s.logDir)));
        check("setCodePage", ::setCodePage(s.codePage.c_str()));
        check("init", ::init(s.server.c_str(), s.port));
        check("setCaFile", ::setCaFile(orNull(s.caFile)));
        check("setTimeout", ::setTimeout(s.timeoutMs));
        check("setKeepAlive", ::setKeepAlive(s.keepAliveSeconds));
        check("setProxy", ::setProxy(orNull(s.proxy)));
        check("setRetry", ::setRetry(s.retryAttempts, s.retryFirstDelayMs, s.retryMaxDelayMs));
        check("setAccount", ::setAccount(s.account.c_str(), s.token.c_str()));
        if (!s.appId.empty()) check("setAppId", ::setAppId(s.appId.c_str()));
    }

    static void release() {
        ::unInit();
        detail::clientExists() = false;
    }

    template <std::size_t N>
    static Error failure(int code, const char (&statusMsg)[N]) {
        return Error{makeErrorCode(code), detail::text(statusMsg), detail::lastDetail(),
                     static_cast<RequestState>(::lastRequestState()), ::lastRequestRefused() != 0};
    }

    template <class Record>
    static auto finish(const char *operation, const Record &rec, int code)
        -> Result<decltype(detail::fromRecord(rec))> {
        if (code != QUILVO_OK) return {operation, failure(code, rec.statusMsg)};
        return {operation, detail::fromRecord(rec)};
    }
};

}  // namespace quilvo

#endif  // QUILVO_HPP
