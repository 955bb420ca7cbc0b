// The C++ wrapper (quilvo.hpp) against the record table made from the C
// header, and as a host against an embedded simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SimServer.h"
#include "quilvo.hpp"
#include "support/TempDir.h"

namespace {

// The simulator is set up with these three values and settings() hands the same ones to the
// client, so both sides must keep using the constants.
constexpr char kSid[] = "ACCPP";
constexpr char kToken[] = "cpp-secret-token";
constexpr char kApp[] = "APPCPP";

// ---- the records against the table ----------------------------------------

struct TableField {
    // One field of a C record as the table describes it: where its bytes lie and how they are to
    // be read.
    std::string name, kind;
    int width = 0;
    std::size_t offset = 0;
};

// Both maps are keyed by the C record's name. The fields keep the order of the table, which
// fillToTheLimit uses to number them.
struct Table {
    std::map<std::string, std::size_t> sizes;
    std::map<std::string, std::vector<TableField>> fields;
};

// A line starting with "record" gives a record's name and size; any other line gives a record,
// then a field's name, kind, width and offset. If the table cannot be opened the result is empty,
// which the count of records in the test catches.
Table readTable() {
    Table table;
    std::ifstream in(QUILVO_RECORD_TABLE);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string what, record;
        words >> what >> record;
        if (what == "record") {
            words >> table.sizes[record];
        } else {
            TableField f;
            words >> f.name >> f.kind >> f.width >> f.offset;
            table.fields[record].push_back(f);
        }
    }
    return table;
}

// Every text field filled to its width less one, each with its own letter;
// every int32 field with 1000 + its place. Returns what each field must read.
std::map<std::string, std::string> fillToTheLimit(const std::vector<TableField> &fields,
                                                  std::vector<char> &raw) {
    std::map<std::string, std::string> expected;
    char letter = 'a';
    // Counts fields of every kind, so an int32 in third place gets 1003 whatever stands before it.
    int place = 0;
    for (const TableField &f : fields) {
        ++place;
        if (f.kind == "text") {
            // A width of 8 gives 7 equal letters. The byte left over stays zero from the caller's
            // buffer and ends the text, and the changing letter exposes two fields that were
            // swapped.
            const std::string value(f.width - 1, letter++);
            // Copied bytewise at the table's offset, so a wrong offset or a field cut short in the
            // conversion shows up as a different text.
            std::memcpy(raw.data() + f.offset, value.data(), value.size());
            expected[f.name] = value;
        } else if (f.kind == "int32") {
            const int value = 1000 + place;
            std::memcpy(raw.data() + f.offset, &value, sizeof value);
            expected[f.name] = std::to_string(value);
        } else if (f.kind == "double") {
            // 12.5 is exact in binary, so it survives the conversion unchanged and number() prints
            // it as the same text.
            const double value = 12.5;
            std::memcpy(raw.data() + f.offset, &value, sizeof value);
            expected[f.name] = "12.5";
        }
    }
    // A field of any other kind has no entry here; expected.at would throw for it unless the
    // caller lists it as dropped.
    return expected;
}

// Maps the C field's name to a function that reads its counterpart from the C++ record as text, so
// that values of all kinds compare as strings.
template <class T>
using Getters = std::map<std::string, std::function<std::string(const T &)>>;

// Prints the shortest usual form, 12.5, where std::to_string would give 12.500000 and not match
// the expected text.
std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The starting set for the results that carry a status; each test record adds its own fields to
// the returned map.
template <class T>
Getters<T> statusGetters() {
    return {{"statusCode", [](const T &r) { return std::to_string(r.statusCode); }},
            {"statusMsg", [](const T &r) { return r.statusMsg; }}};
}

// Takes the map by value and extends it, so it can start from the status getters for SubAccount or
// from an empty map for a list entry, which has no status.
template <class T>
Getters<T> subAccountGetters(Getters<T> getters) {
    getters["subAccountSid"] = [](const T &r) { return r.subAccountSid; };
    getters["subToken"] = [](const T &r) { return r.subToken; };
    getters["voipAccount"] = [](const T &r) { return r.voipAccount; };
    getters["voipPwd"] = [](const T &r) { return r.voipPwd; };
    getters["dateCreated"] = [](const T &r) { return r.dateCreated; };
    getters["friendlyName"] = [](const T &r) { return r.friendlyName; };
    return getters;
}

// Fills the C record by the table, converts it and reads every field back by
// name; `dropped` are fields the wrapper leaves out on purpose.
template <class CRecord, class Convert, class T>
void expectWholeConversion(const Table &table, const char *name, Convert convert,
                           const Getters<T> &getters, std::vector<std::string> dropped = {}) {
    SCOPED_TRACE(name);
    // The sizes must agree before the copy below; otherwise the table does not describe this
    // build's layout and the offsets mean nothing. A failed ASSERT leaves only this function, and
    // the caller goes on to the next record.
    ASSERT_EQ(table.sizes.at(name), sizeof(CRecord));
    std::vector<char> raw(sizeof(CRecord), 0);
    const auto expected = fillToTheLimit(table.fields.at(name), raw);
    CRecord record;
    // Copied into a real record, because a buffer of char is not itself an object of that type.
    std::memcpy(&record, raw.data(), sizeof record);
    const T converted = convert(record);
    for (const TableField &f : table.fields.at(name)) {
        if (std::find(dropped.begin(), dropped.end(), f.name) != dropped.end()) continue;
        const auto getter = getters.find(f.name);
        // The loop follows the table and not the getters, so a field that is in the table but has
        // no getter fails here unless it is dropped.
        ASSERT_NE(getters.end(), getter) << "the C++ record has no " << f.name;
        EXPECT_EQ(expected.at(f.name), getter->second(converted)) << f.name;
    }
}

TEST(CppRecords, CarryEveryFieldOfTheHeaderAtItsFullWidth) {
    using namespace quilvo;
    const Table table = readTable();
    // One for each expectWholeConversion below. A ninth record in the table fails here until a
    // conversion check is added for it.
    ASSERT_EQ(8u, table.sizes.size()) << "records in the table";
    // A generic lambda, because fromRecord serves several record types and its bare name could not
    // be passed as an argument; the type of r chooses the right one.
    auto convert = [](const auto &r) { return detail::fromRecord(r); };

    auto account = statusGetters<AccountInfo>();
    account["dateCreated"] = [](const AccountInfo &r) { return r.dateCreated; };
    account["dateUpdated"] = [](const AccountInfo &r) { return r.dateUpdated; };
    account["friendlyName"] = [](const AccountInfo &r) { return r.friendlyName; };
    account["type"] = [](const AccountInfo &r) { return std::to_string(r.type); };
    account["status"] = [](const AccountInfo &r) { return std::to_string(r.status); };
    account["balance"] = [](const AccountInfo &r) { return number(r.balance); };
    expectWholeConversion<AccountInfoResult>(table, "AccountInfoResult", convert, account,
                                             {"reserved"});

    expectWholeConversion<SubAccountResult>(table, "SubAccountResult", convert,
                                            subAccountGetters(statusGetters<SubAccount>()));
    // The leading colons name the C record. With the using directive above, the plain name would
    // be ambiguous between it and quilvo::SubAccountInfo.
    expectWholeConversion<::SubAccountInfo>(
        table, "SubAccountInfo", [](const ::SubAccountInfo &r) { return detail::fromEntry(r); },
        subAccountGetters(Getters<quilvo::SubAccountInfo>{}));

    auto list = statusGetters<SubAccountList>();
    list["count"] = [](const SubAccountList &r) { return std::to_string(r.count); };
    // Converted with no entries, so only the status and the count are compared here. The entries
    // are covered by the SubAccountInfo check and by the pages read from the simulator.
    expectWholeConversion<SubAccountListResult>(
        table, "SubAccountListResult",
        [](const SubAccountListResult &r) { return detail::fromRecord(r, {}); }, list,
        {"subAccounts"});

    auto bills = statusGetters<BillRecords>();
    bills["downurl"] = [](const BillRecords &r) { return r.downurl; };
    bills["token"] = [](const BillRecords &r) { return r.token; };
    expectWholeConversion<BillRecordsResult>(table, "BillRecordsResult", convert, bills);

    auto sms = statusGetters<TemplateSms>();
    sms["dateCreated"] = [](const TemplateSms &r) { return r.dateCreated; };
    sms["smsMessageSid"] = [](const TemplateSms &r) { return r.smsMessageSid; };
    expectWholeConversion<TemplateSMSResult>(table, "TemplateSMSResult", convert, sms);

    auto call = statusGetters<Call>();
    call["dateCreated"] = [](const Call &r) { return r.dateCreated; };
    call["callSid"] = [](const Call &r) { return r.callSid; };
    expectWholeConversion<CallResult>(table, "CallResult", convert, call);

    auto dial = statusGetters<IvrDial>();
    dial["callSid"] = [](const IvrDial &r) { return r.callSid; };
    expectWholeConversion<IvrDialResult>(table, "IvrDialResult", convert, dial);
}

TEST(CppRecords, ATextWithoutItsZeroByteStopsAtTheWidth) {
    // All four bytes are used and no zero follows, so text() has to stop at the array's size
    // instead of reading on.
    char field[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ("abcd", quilvo::detail::text(field));
}

// ---- against the simulator --------------------------------------------------

class CppClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        quilvo_sim::Options options;
        quilvo_sim::Account account;
        account.sid = kSid;
        account.token = kToken;
        options.accounts.push_back(account);
        options.appIds.push_back(kApp);
        m_server = std::make_unique<quilvo_sim::Server>(options);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // running server.
        ASSERT_TRUE(m_server->start()) << m_server->error();
    }

    // Address, port and CA file are asked of the server, so this needs the server SetUp has
    // started. Tests change single values in the returned copy.
    quilvo::Settings settings() const {
        quilvo::Settings s;
        s.server = m_server->serverAddress();
        s.port = m_server->port();
        s.caFile = m_server->caPemPath();
        s.account = kSid;
        s.token = kToken;
        s.appId = kApp;
        return s;
    }

    // Declared before m_server and therefore destroyed after it, so the folder outlives the
    // server.
    testing_support::ScopedTempDir m_dir;
    std::unique_ptr<quilvo_sim::Server> m_server;
};

// Used with regex_match, which must cover the whole text: exactly 32 lowercase hex digits and
// nothing around them.
const std::regex kHex32("[0-9a-f]{32}");

TEST_F(CppClientTest, AllNineOperations) {
    quilvo::Client client(settings());
    const auto account = client.queryAccountInfo();
    ASSERT_TRUE(account) << account.error().code.message() << " " << account.error().statusMsg;
    EXPECT_EQ("成功", account->statusMsg);
    EXPECT_EQ(12.5, account->balance);

    const auto created = client.createSubAccount("C++子账户");
    ASSERT_TRUE(created) << created.error().statusMsg;
    EXPECT_TRUE(std::regex_match(created->subAccountSid, kHex32));
    EXPECT_EQ("C++子账户", created->friendlyName);
    // value() throws if the query failed, which fails the test; otherwise the account found by
    // name must carry the token handed out at its creation.
    EXPECT_EQ(created->subToken, client.querySubAccount("C++子账户").value().subToken);
    const auto page = client.getSubAccounts(0, 10);
    ASSERT_TRUE(page);
    ASSERT_EQ(1u, page->subAccounts.size());
    EXPECT_EQ(created->voipAccount, page->subAccounts[0].voipAccount);
    EXPECT_EQ("C++子账户", page->subAccounts[0].friendlyName);

    const auto bills = client.billRecords("20240229");
    ASSERT_TRUE(bills);
    EXPECT_NE(std::string::npos, bills->downurl.find("/20240229/bills-20240229.zip"));

    const auto sms = client.sendTemplateSMS("13800000000", "1", {"验证码", "5分钟"});
    ASSERT_TRUE(sms) << sms.error().statusMsg;
    EXPECT_TRUE(std::regex_match(sms->smsMessageSid, kHex32));
    ASSERT_EQ(1u, m_server->messages().size());
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ((std::vector<std::string>{"验证码", "5分钟"}), *m_server->messages()[0].datas);

    quilvo::LandingCallOptions landing;
    landing.mediaTxt = "您好";
    landing.userData = "订单42";
    const auto call = client.landingCall("13800000001", landing);
    ASSERT_TRUE(call) << call.error().statusMsg;
    quilvo::VoiceVerifyOptions verify;
    verify.lang = "zh";
    ASSERT_TRUE(client.voiceVerify("13800000002", "246810", verify));
    const auto dial = client.ivrDial("13800000003", std::string("ivr"), true);
    ASSERT_TRUE(dial) << dial.error().statusMsg;

    const auto calls = m_server->calls();
    // In calling order: landingCall is 0, voiceVerify 1 and ivrDial 2. The SMS is not among them;
    // it is kept in messages().
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(call->callSid, calls[0].callSid);
    EXPECT_EQ("您好", calls[0].settings.at("mediaTxt"));
    EXPECT_EQ(0u, calls[0].settings.count("respUrl")) << "a setting left out stays out";
    EXPECT_EQ("true", calls[2].settings.at("record"));
}

TEST_F(CppClientTest, ThePageHoldsNoMoreThanOffset) {
    quilvo::Client client(settings());
    for (const char *name : {"one", "two", "three"}) ASSERT_TRUE(client.createSubAccount(name));
    // Start at index 1 and take at most 2: of one, two, three that leaves two and three.
    const auto page = client.getSubAccounts(1, 2);
    ASSERT_TRUE(page);
    ASSERT_EQ(2u, page->subAccounts.size());
    EXPECT_EQ("two", page->subAccounts[0].friendlyName);
    EXPECT_EQ("three", page->subAccounts[1].friendlyName);
    EXPECT_TRUE(client.getSubAccounts(0, 0)->subAccounts.empty());
}

TEST_F(CppClientTest, FailuresCarryTheCodeTheStatusAndTheText) {
    quilvo::Client client(settings());
    // The simulator does not know template 99, so the request is answered with a refusal; the
    // checks below follow that answer through each part of the error.
    const auto unknown = client.sendTemplateSMS("13800000000", "99");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(111120, unknown.error().code.value());
    // Compared by address, since error categories are equal only if they are the same object.
    EXPECT_EQ(&quilvo::category(), &unknown.error().code.category());
    EXPECT_EQ("短信模板不存在", unknown.error().statusMsg);
    EXPECT_NE(std::string::npos, unknown.error().detail.find("111120")) << unknown.error().detail;
    EXPECT_EQ(errorText(111120), unknown.error().code.message());
    EXPECT_EQ(quilvo::RequestState::answered, unknown.error().requestState);
    EXPECT_TRUE(unknown.error().refused) << "the platform's own code";
    try {
        (void)unknown.value();
        // Reached only if value() did not throw, and then it fails the test.
        FAIL() << "value() of a failure returned";
    } catch (const quilvo::Failure &failure) {
        EXPECT_EQ(111120, failure.code().value());
        EXPECT_NE(std::string::npos, std::string(failure.what()).find("sendTemplateSMS"));
    }
    // An empty number is refused with the library's own code, unlike the platform's 111120 above.
    EXPECT_EQ(QUILVO_ERR_NULL, client.sendTemplateSMS("", "1").error().code.value());
    // error() may also be asked after a success and then holds code 0, with nothing left over from
    // the two failures before.
    EXPECT_EQ(0, client.queryAccountInfo().error().code.value()) << "no error after a success";
}

TEST_F(CppClientTest, ABadSettingThrowsAndFreesTheProcessClient) {
    quilvo::Settings bad = settings();
    bad.port = 0;
    try {
        // A constructor that throws never gets its destructor run, so it has to give up the
        // process's one client itself.
        quilvo::Client client(bad);
        FAIL() << "port 0 was taken";
    } catch (const quilvo::Failure &failure) {
        EXPECT_EQ(QUILVO_ERR_REST_PORT, failure.code().value());
        EXPECT_NE(std::string::npos, std::string(failure.what()).find("init"));
    }
    quilvo::Settings socks = settings();
    socks.proxy = "socks5://127.0.0.1:1080";
    try {
        quilvo::Client client(socks);
        FAIL() << "a socks proxy was taken";
    } catch (const quilvo::Failure &failure) {
        EXPECT_EQ(QUILVO_ERR_PROXY, failure.code().value());
        EXPECT_FALSE(failure.error().detail.empty());
    }
    // Comes after two failed constructions; had either kept the process's client, this constructor
    // would throw.
    quilvo::Client client(settings());
    EXPECT_TRUE(client.queryAccountInfo());
}

TEST_F(CppClientTest, TheLogGoesToLogDir) {
    const auto logs = m_dir.path() / "logs";
    std::filesystem::create_directory(logs);
    quilvo::Settings s = settings();
    s.logDir = logs.string();
    {
        quilvo::Client client(s);
        ASSERT_TRUE(client.queryAccountInfo());
    }
    EXPECT_NE(std::string::npos,
              testing_support::readFile(logs / "QuilvoRestSDK_1.log").find("synQueryAccountInfo"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "QuilvoRestSDK_1.log"));
}

TEST_F(CppClientTest, TransportFailuresSayWhy) {
    quilvo::Settings s = settings();
    s.retryAttempts = 2;
    // With no first delay the second attempt follows at once, which keeps the test short.
    s.retryFirstDelayMs = 0;
    s.retryMaxDelayMs = 10;
    // The settings were copied while the server ran, so they still name its port, where nothing
    // listens any more.
    m_server->stop();
    // Construction succeeds with the server down; the failure appears only with the first request.
    quilvo::Client client(s);
    const auto refused = client.queryAccountInfo();
    ASSERT_FALSE(refused);
    EXPECT_EQ(QUILVO_ERR_HTTP_REQUEST, refused.error().code.value());
    EXPECT_EQ(quilvo::RequestState::notSent, refused.error().requestState);
    // retryAttempts counts the first try too: a value of 2 means one request and one retry.
    EXPECT_NE(std::string::npos, refused.error().detail.find("(2 attempts)"))
        << refused.error().detail;
}

TEST_F(CppClientTest, OneClientPerProcess) {
    {
        quilvo::Client first(settings());
        // The refusal is a std::logic_error raised while first is alive, and it must not release
        // what first holds.
        EXPECT_THROW(quilvo::Client second(settings()), std::logic_error);
        EXPECT_TRUE(first.queryAccountInfo()) << "the refused second left the first working";
    }
    // first was destroyed at the end of the block, which frees the process for a new client.
    quilvo::Client again(settings());
    EXPECT_TRUE(again.queryAccountInfo());
}

}  // namespace
