/* A C99 host: includes the public header, configures the library and finds
 * its lines in the log file. Runs in a directory of its own. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QuilvoRestSDK.h"

static int failures = 0;

static void expect_code(const char *what, int expected, int actual) {
    if (expected != actual) {
        fprintf(stderr, "%s: expected %d, got %d\n", what, expected, actual);
        ++failures;
    }
}

static char *read_log(void) {
    static char text[65536];
    FILE *f = fopen("QuilvoRestSDK_1.log", "rb");
    size_t n;
    if (f == NULL) return NULL;
    n = fread(text, 1, sizeof text - 1, f);
    text[n] = '\0';
    fclose(f);
    return text;
}

static void expect_line(const char *log, const char *needle) {
    if (log == NULL || strstr(log, needle) == NULL) {
        fprintf(stderr, "log lacks: %s\n", needle);
        ++failures;
    }
}

int main(void) {
    const char *log;
    AccountInfoResult account;
    SubAccountListResult list;
    (void)account;
    (void)list;

    remove("QuilvoRestSDK_1.log");
    expect_code("setAccount before init", QUILVO_ERR_NO_CLIENT, setAccount("AC1", "tok"));
    expect_code("init null", QUILVO_ERR_REST_ADDR, init(NULL, 8883));
    expect_code("init", QUILVO_OK, init("https://127.0.0.1", 8883));
    expect_code("setAccount", QUILVO_OK, setAccount("AC1", "secret-token"));
    expect_code("setSubAccount", QUILVO_OK, setSubAccount("SUB1", "subtok", "voip1", ""));
    expect_code("setAppId", QUILVO_OK, setAppId("APP1"));
    expect_code("setTimeout", QUILVO_ERR_TIMEOUT, setTimeout(-1));
    expect_code("setCodePage", QUILVO_OK, setCodePage("UTF-8"));
    expect_code("setLogLevel", QUILVO_OK, setLogLevel(5));
    expect_code("unInit", QUILVO_OK, unInit());

    log = read_log();
    expect_line(log, "[QuilvoRestClient] init, ret=172004,rest_addr=NULL\r\n");
    expect_line(log, "[RestClient] TRestClient::init server");
    expect_line(log, "[QuilvoRestClient] setAccount,mainaccount:AC1\r\n");
    expect_line(log, "[QuilvoRestClient] setSubAccount, subaccount:SUB1, voipid:voip1\r\n");
    expect_line(log, "[QuilvoRestClient] setAppId,m_appId:APP1\r\n");
    if (log != NULL && strstr(log, "secret-token") != NULL) {
        fprintf(stderr, "the token reached the log\n");
        ++failures;
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
