/* A C host: configures the library from the environment, queries the
 * account, sends a template SMS and places a verification call.
 * QUILVO_SERVER ("https://host" or "http://host"), QUILVO_PORT,
 * QUILVO_ACCOUNT_SID, QUILVO_ACCOUNT_TOKEN, QUILVO_APP_ID, QUILVO_CA_FILE
 * (a PEM bundle to trust, for a server with a private authority) and
 * QUILVO_TO (the number to send to). */
#ifdef _WIN32
#define _CRT_RAND_S /* rand_s, the system's random numbers */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <sys/random.h>
#endif

#include "QuilvoRestSDK.h"

static const char *env_or(const char *name, const char *fallback) {
    const char *value = getenv(name);
    return value != NULL && *value != '\0' ? value : fallback;
}

static int check(const char *step, int code) {
    if (code != 0) fprintf(stderr, "%s failed: %d (%s)\n", step, code, errorText(code));
    return code;
}

static int configure(const char *token) {
    setCodePage("UTF-8"); /* this terminal speaks UTF-8 */
    return check("init", init(env_or("QUILVO_SERVER", "https://127.0.0.1"),
                              atoi(env_or("QUILVO_PORT", "8883")))) ||
           check("setCaFile", setCaFile(getenv("QUILVO_CA_FILE"))) ||
           check("setAccount", setAccount(env_or("QUILVO_ACCOUNT_SID", ""), token)) ||
           check("setAppId", setAppId(env_or("QUILVO_APP_ID", "demo-app")));
}

static int query_account(void) {
    AccountInfoResult account;
    int code = queryAccountInfo(&account);
    printf("queryAccountInfo -> %d (%s)\n", code, account.statusMsg);
    if (code == 0) {
        printf("  friendlyName: %s\n  dateCreated:  %s\n  type/status:  %d/%d\n"
               "  balance:      %.2f\n",
               account.friendlyName, account.dateCreated, account.type, account.status,
               account.balance);
    }
    return code;
}

/* A fresh six-digit code, as an application makes one per sign-in. */
static int make_code(char *code, size_t size) {
    unsigned int value;
#ifdef _WIN32
    if (rand_s(&value) != 0) return -1;
#else
    if (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value) return -1;
#endif
    snprintf(code, size, "%06u", value % 1000000u);
    return 0;
}

static int send_code(const char *to, const char *code) {
    const char *data[2];
    TemplateSMSResult sms;
    CallResult call;
    int result;

    data[0] = code;
    data[1] = "5分钟";
    result = sendTemplateSMS(&sms, to, "1", data, 2);
    printf("sendTemplateSMS -> %d (%s) smsMessageSid=%s\n", result, sms.statusMsg,
           sms.smsMessageSid);
    if (result != 0) return result;
    result = voiceVerify(&call, to, code, 2, NULL, NULL, "zh", NULL, NULL, NULL);
    printf("voiceVerify -> %d (%s) callSid=%s\n", result, call.statusMsg, call.callSid);
    return result;
}

int main(void) {
    const char *token = getenv("QUILVO_ACCOUNT_TOKEN");
    char code[8];
    int result;

    if (token == NULL) {
        fputs("set QUILVO_ACCOUNT_TOKEN (and QUILVO_SERVER, QUILVO_PORT, ...)\n", stderr);
        return EXIT_FAILURE;
    }
    if (configure(token) != 0 || make_code(code, sizeof code) != 0) return EXIT_FAILURE;
    result = query_account();
    if (result == 0) result = send_code(env_or("QUILVO_TO", "13800138000"), code);
    if (result != 0) fprintf(stderr, "%d: %s\n", result, errorText(result));
    unInit();
    return result == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
