/* A plain C host that runs all nine operations against the server named by
 * the environment (as scripts/with-sim sets it) and checks each record.
 * Exit 0 only when every operation returned 0 with its fields filled. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QuilvoRestSDK.h"

/* Raised by expect and turned into the exit code at the end of main. */
static int g_failures = 0;

/* Records a failure and returns, so one failing operation does not hide the results of those after
   it. The message is printed whatever the code, so statusMsg must be a terminated string even when
   the call failed. */
static void expect(const char *op, int code, const char *statusMsg, int filled) {
    printf("%s -> %d (%s)\n", op, code, statusMsg);
    if (code != 0 || !filled) {
        fprintf(stderr, "%s: code %d, fields %s\n", op, code, filled ? "filled" : "empty");
        ++g_failures;
    }
}

/* A variable that is set but empty counts as unset. The result points into the environment or at
   the fallback and must not be freed. */
static const char *env_or(const char *name, const char *fallback) {
    const char *value = getenv(name);
    return value != NULL && *value != '\0' ? value : fallback;
}

/* 300 Chinese characters, UTF-8 (the host's code page here). */
static void long_chinese_text(char *out, size_t size) {
    static const char kZhong[] = "\xE4\xB8\xAD";
    size_t i;
    out[0] = '\0';
    /* sizeof kZhong is 4, three bytes and the terminator, so the test leaves room for the
       terminator on every append. 300 characters take 901 bytes with it; the 1024-byte buffer in
       main holds them all, and a smaller one would get fewer whole characters, never a cut one. */
    for (i = 0; i < 300 && strlen(out) + sizeof kZhong <= size; ++i) strcat(out, kZhong);
}

int main(void) {
    static char media_txt[1024];
    const char *sms_data[2] = {"\xE9\xAA\x8C\xE8\xAF\x81\xE7\xA0\x81", "5\xE5\x88\x86\xE9\x92\x9F"};
    SubAccountInfo entries[4];
    AccountInfoResult account;
    SubAccountResult created, found;
    SubAccountListResult list;
    BillRecordsResult bills;
    TemplateSMSResult sms;
    CallResult landing, verify;
    IvrDialResult ivr;
    const char *token = getenv("QUILVO_ACCOUNT_TOKEN");
    int code;

    /* The token has no fallback, unlike the settings read through env_or, so its absence stops the
       run before the library is touched. */
    if (token == NULL) {
        fputs("set QUILVO_ACCOUNT_TOKEN (scripts/with-sim does)\n", stderr);
        return EXIT_FAILURE;
    }
    /* The Chinese literals below are UTF-8 bytes, so the code page is set before any call passes
       them. */
    setCodePage("UTF-8");
    /* Each setter returns 0 on success, and || stops at the first that fails. Without
       QUILVO_CA_FILE a null pointer is passed, which selects the default trust. */
    if (init(env_or("QUILVO_SERVER", "https://127.0.0.1"), atoi(env_or("QUILVO_PORT", "8883"))) ||
        setCaFile(getenv("QUILVO_CA_FILE")) ||
        setAccount(env_or("QUILVO_ACCOUNT_SID", ""), token) ||
        setAppId(env_or("QUILVO_APP_ID", ""))) {
        fputs("configuration failed\n", stderr);
        return EXIT_FAILURE;
    }

    code = queryAccountInfo(&account);
    expect("queryAccountInfo", code, account.statusMsg, account.friendlyName[0] != '\0');

    code = createSubAccount(&created, "\xE6\xB5\x8B\xE8\xAF\x95-c-host");
    expect("createSubAccount", code, created.statusMsg,
           created.subAccountSid[0] != '\0' && created.subToken[0] != '\0');

    /* The caller owns the array the list points to, and the 4 passed below must not exceed its
       size. Clearing it first makes an entry that was never written show up as an empty
       subAccountSid. */
    memset(entries, 0, sizeof entries);
    list.subAccounts = entries;
    code = getSubAccounts(&list, 0, 4);
    expect("getSubAccounts", code, list.statusMsg,
           list.count >= 1 && entries[0].subAccountSid[0] != '\0');

    /* Depends on createSubAccount above: looking up the same name must give back the same sid. */
    code = querySubAccount(&found, "\xE6\xB5\x8B\xE8\xAF\x95-c-host");
    expect("querySubAccount", code, found.statusMsg,
           strcmp(found.subAccountSid, created.subAccountSid) == 0);

    code = billRecords(&bills, "20161110", NULL);
    expect("billRecords", code, bills.statusMsg, bills.downurl[0] != '\0');

    code = sendTemplateSMS(&sms, "13800000000", "1", sms_data, 2);
    expect("sendTemplateSMS", code, sms.statusMsg, sms.smsMessageSid[0] != '\0');

    long_chinese_text(media_txt, sizeof media_txt);
    code = landingCall(&landing, "13800000000", NULL, media_txt, 2, NULL, NULL, "order-42", NULL,
                       NULL, NULL, NULL, NULL);
    expect("landingCall", code, landing.statusMsg, landing.callSid[0] != '\0');

    code = voiceVerify(&verify, "13800000000", "246810", 3, NULL, NULL, "zh", NULL, NULL, "60");
    expect("voiceVerify", code, verify.statusMsg, verify.callSid[0] != '\0');

    code = ivrDial(&ivr, "13800000000", "ivr-user", true, NULL);
    expect("ivrDial", code, ivr.statusMsg, ivr.callSid[0] != '\0');

    unInit();
    return g_failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
