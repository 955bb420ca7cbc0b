// The nine exported operations with a reply from the fuzzer: every text of
// the record ends within its width, the list writes only its `offset`
// entries, and an argument error leaves the record as it was. The caller's
// texts come from the fuzzer too; whatever they hold, the body parses.
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "FuzzInput.h"
#include "QuilvoRestSDK.h"

namespace {

constexpr unsigned char kUntouched = 0xA5;

// A text field of a record: where it is and how wide.
struct Field {
    const char *at;
    std::size_t width;
};

template <std::size_t N>
Field field(const char (&text)[N]) {
    return Field{text, N};
}

void requireTerminated(const std::vector<Field> &fields) {
    for (const Field &f : fields) {
        if (std::memchr(f.at, 0, f.width) == nullptr) std::abort();
    }
}

bool untouched(const void *bytes, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        if (p[i] != kUntouched) return false;
    }
    return true;
}

std::vector<Field> entryFields(const SubAccountInfo &e) {
    return {field(e.subAccountSid), field(e.subToken),    field(e.voipAccount),
            field(e.voipPwd),       field(e.dateCreated), field(e.friendlyName)};
}

// A record of its own heap block, so a write past its end is caught.
template <class Record>
std::unique_ptr<Record> freshRecord() {
    auto record = std::make_unique<Record>();
    std::memset(static_cast<void *>(record.get()), kUntouched, sizeof(Record));
    return record;
}

// Runs one operation on a fresh record and checks it afterwards.
template <class Record>
void runOn(const std::function<int(Record *)> &call,
           const std::function<std::vector<Field>(const Record &)> &fieldsOf) {
    auto record = freshRecord<Record>();
    const int code = call(record.get());
    if (code == QUILVO_ERR_NULL) {
        if (!untouched(record.get(), sizeof(Record))) std::abort();
        return;
    }
    if (record->statusCode != code) std::abort();
    requireTerminated(fieldsOf(*record));
}

// The caller's texts: the fuzzer's pieces after the first two, "x" where it
// gave none.
struct Arguments {
    std::vector<std::string> texts;
    const char *at(std::size_t i) const { return i < texts.size() ? texts[i].c_str() : "x"; }
};

void listSubAccounts(int offset, bool withArray) {
    // One guard entry on each side of the `offset` entries the caller owns.
    const std::size_t owned = offset > 0 ? static_cast<std::size_t>(offset) : 0;
    std::vector<SubAccountInfo> entries(owned + 2);
    std::memset(static_cast<void *>(entries.data()), kUntouched,
                entries.size() * sizeof(SubAccountInfo));
    auto record = freshRecord<SubAccountListResult>();
    record->subAccounts = withArray ? entries.data() + 1 : nullptr;
    const int code = getSubAccounts(record.get(), 1, offset);
    if (record->statusCode != code) std::abort();
    requireTerminated({field(record->statusMsg)});
    if (record->subAccounts != (withArray ? entries.data() + 1 : nullptr)) std::abort();
    if (!untouched(&entries.front(), sizeof(SubAccountInfo)) ||
        !untouched(&entries.back(), sizeof(SubAccountInfo))) {
        std::abort();
    }
    for (std::size_t j = 1; j <= owned; ++j) {
        if (!untouched(&entries[j], sizeof(SubAccountInfo)))
            requireTerminated(entryFields(entries[j]));
    }
}

void runOperation(int which, int offset, bool withArray, const Arguments &a) {
    const auto account = [](const AccountInfoResult &r) {
        return std::vector<Field>{field(r.statusMsg), field(r.dateCreated), field(r.dateUpdated),
                                  field(r.friendlyName)};
    };
    const auto subAccount = [](const SubAccountResult &r) {
        return std::vector<Field>{
            field(r.statusMsg), field(r.subAccountSid), field(r.subToken),    field(r.voipAccount),
            field(r.voipPwd),   field(r.dateCreated),   field(r.friendlyName)};
    };
    const auto call = [](const CallResult &r) {
        return std::vector<Field>{field(r.statusMsg), field(r.dateCreated), field(r.callSid)};
    };
    switch (which) {
        case 0:
            return runOn<AccountInfoResult>(
                [](AccountInfoResult *r) { return queryAccountInfo(r); }, account);
        case 1:
            return runOn<SubAccountResult>(
                [&](SubAccountResult *r) { return createSubAccount(r, a.at(0)); }, subAccount);
        case 2:
            return listSubAccounts(offset, withArray);
        case 3:
            return runOn<SubAccountResult>(
                [&](SubAccountResult *r) { return querySubAccount(r, a.at(0)); }, subAccount);
        case 4:
            return runOn<BillRecordsResult>(
                [&](BillRecordsResult *r) { return billRecords(r, a.at(0), a.at(1)); },
                [](const BillRecordsResult &r) {
                    return std::vector<Field>{field(r.statusMsg), field(r.downurl), field(r.token)};
                });
        case 5:
            return runOn<TemplateSMSResult>(
                [&](TemplateSMSResult *r) {
                    const char *const data[] = {a.at(2), a.at(3)};
                    return sendTemplateSMS(r, a.at(0), a.at(1), data, 2);
                },
                [](const TemplateSMSResult &r) {
                    return std::vector<Field>{field(r.statusMsg), field(r.dateCreated),
                                              field(r.smsMessageSid)};
                });
        case 6:
            return runOn<CallResult>(
                [&](CallResult *r) {
                    return landingCall(r, a.at(0), a.at(1), a.at(2), 2, a.at(3), a.at(4), a.at(5),
                                       a.at(6), a.at(7), a.at(8), a.at(9), a.at(10));
                },
                call);
        case 7:
            return runOn<CallResult>(
                [&](CallResult *r) {
                    return voiceVerify(r, a.at(0), a.at(1), 2, a.at(2), a.at(3), a.at(4), a.at(5),
                                       a.at(6), a.at(7));
                },
                call);
        default:
            return runOn<IvrDialResult>(
                [&](IvrDialResult *r) { return ivrDial(r, a.at(0), a.at(1), true, a.at(2)); },
                [](const IvrDialResult &r) {
                    return std::vector<Field>{field(r.statusMsg), field(r.callSid)};
                });
    }
}

// A request that went out carries a body that parses, whatever the caller's
// texts held, as long as XML can carry their bytes.
void requireParsingBody(const Arguments &a) {
    const std::string &request = fake_transport::lastRequest();
    const std::size_t blank = request.find("\r\n\r\n");
    if (request.empty() || blank == std::string::npos || request.size() == blank + 4) return;
    for (const std::string &t : a.texts) {
        for (unsigned char c : t) {
            if (c < 0x20 && c != '\t' && c != '\n') return;
        }
    }
    tinyxml2::XMLDocument doc;
    const std::string body = request.substr(blank + 4);
    if (doc.Parse(body.c_str(), body.size()) != tinyxml2::XML_SUCCESS) std::abort();
}

std::string wrapped(const std::string &body, bool chunked) {
    if (!chunked) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + body +
           "\r\n0\r\n\r\n";
}

// Log lines go to /dev/null through links named like the log files, so a
// long run fills no disk; the directory goes when the fuzzer exits. The
// library's log names are relative, libFuzzer's corpus paths may be too: the
// current directory is the log directory only while an operation runs.
std::filesystem::path g_logDir;
std::filesystem::path g_startDir;

class InLogDir {
public:
    InLogDir() { std::filesystem::current_path(g_logDir); }
    ~InLogDir() { std::filesystem::current_path(g_startDir); }
    InLogDir(const InLogDir &) = delete;
    InLogDir &operator=(const InLogDir &) = delete;
};

void removeLogDir() {
    std::error_code ignored;
    std::filesystem::remove_all(g_logDir, ignored);
}

void logToNowhere() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-ops-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_logDir = pattern;
    for (int i = 1; i <= 4096; ++i) {
        std::error_code ignored;
        std::filesystem::create_symlink(
            "/dev/null", g_logDir / ("QuilvoRestSDK_" + std::to_string(i) + ".log"), ignored);
    }
    g_startDir = std::filesystem::current_path();
    std::atexit(removeLogDir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    logToNowhere();
    InLogDir inLogDir;
    if (init("https://127.0.0.1", 8883) != 0 || setAccount("AC1", "fuzz-token") != 0 ||
        setAppId("app1") != 0) {
        std::abort();
    }
    return 0;
}

// Pieces cut at \x01: control bytes, the reply, then the caller's texts.
// Control: the operation; the list's offset; bit 0 wraps the reply as a 200
// body, bit 1 chunked, bit 2 a UTF-8 host, bit 3 a failed exchange, bit 4 no
// list array.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto pieces = fuzz::pieces(data, size);
    const std::string &control = pieces[0];
    const auto byte = [&](std::size_t i) {
        return i < control.size() ? static_cast<unsigned char>(control[i]) : 0;
    };
    const int which = byte(0) % 9;
    const int offset = byte(1) % 14 - 2;
    const unsigned flags = byte(2);
    const std::string reply = pieces.size() > 1 ? pieces[1] : "";
    Arguments arguments;
    for (std::size_t i = 2; i < pieces.size(); ++i)
        arguments.texts.push_back(fuzz::cText(pieces[i]));

    setCodePage((flags & 4) != 0 ? "UTF-8" : "CP936");
    fake_transport::setReply((flags & 1) != 0 ? wrapped(reply, (flags & 2) != 0) : reply,
                             (flags & 8) != 0);
    fake_transport::clearLastRequest();
    InLogDir inLogDir;
    runOperation(which, offset, (flags & 16) == 0, arguments);
    requireParsingBody(arguments);
    return 0;
}
