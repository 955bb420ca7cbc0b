// One of the load test's clients: for the given seconds, creates a
// sub-account, sends a template SMS and queries the account, over and over,
// checking each reply. Prints what the platform acknowledged, one line each
// ("sub NAME SID", "sms SID"), and "fail ..." for a call that went wrong.
// Exits 0 when no call failed.
//
//   load_client HOST PORT CA_FILE SID TOKEN APP CLIENT_ID SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QuilvoRestSDK.h"

namespace {

int g_failures = 0;

void fail(const char *operation, int code, const char *statusMsg) {
    std::printf("fail %s %d %s\n", operation, code, statusMsg);
    ++g_failures;
}

void createOne(const std::string &name) {
    SubAccountResult rec;
    const int code = createSubAccount(&rec, name.c_str());
    if (code != QUILVO_OK || rec.subAccountSid[0] == '\0' || name != rec.friendlyName) {
        return fail("createSubAccount", code, rec.statusMsg);
    }
    std::printf("sub %s %s\n", name.c_str(), rec.subAccountSid);
}

void sendOne(const std::string &data) {
    TemplateSMSResult rec;
    const char *const datas[] = {data.c_str()};
    const int code = sendTemplateSMS(&rec, "13800000000", "1", datas, 1);
    if (code != QUILVO_OK || rec.smsMessageSid[0] == '\0') {
        return fail("sendTemplateSMS", code, rec.statusMsg);
    }
    std::printf("sms %s\n", rec.smsMessageSid);
}

void queryOne() {
    AccountInfoResult rec;
    const int code = queryAccountInfo(&rec);
    if (code != QUILVO_OK || rec.dateCreated[0] == '\0')
        fail("queryAccountInfo", code, rec.statusMsg);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 9) {
        std::fprintf(stderr, "usage: %s HOST PORT CA_FILE SID TOKEN APP CLIENT_ID SECONDS\n",
                     argv[0]);
        return 2;
    }
    setLogLevel(0);
    if (init(argv[1], std::atoi(argv[2])) != QUILVO_OK || setCaFile(argv[3]) != QUILVO_OK ||
        setAccount(argv[4], argv[5]) != QUILVO_OK || setAppId(argv[6]) != QUILVO_OK) {
        std::fprintf(stderr, "load_client: configuration refused\n");
        return 2;
    }
    const std::string client = argv[7];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[8]));
    for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
        const std::string tag = "load-" + client + "-" + std::to_string(n);
        createOne(tag);
        sendOne(tag);
        queryOne();
    }
    unInit();
    return g_failures == 0 ? 0 : 1;
}
