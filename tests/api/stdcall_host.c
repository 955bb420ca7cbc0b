/* A 32-bit Windows host whose compiler makes every function stdcall unless
 * told otherwise (built with -mrtd): through the header's QUILVO_CALL it
 * calls every export as cdecl, and the stack pointer is the same after each
 * call as before it; its log function, declared with QUILVO_CALL, takes the
 * library's lines. Built -O0, so locals live off the frame pointer and the
 * compiler pops each call's arguments at once.
 * Usage: stdcall_host EXPORTS_LIST (one name a line, # for comments). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "QuilvoRestSDK.h"

#define MAX_CALLED 64

static const char *g_called[MAX_CALLED];
static int g_calledCount = 0;
static int g_failures = 0;
static int g_lines = 0;

static void checkBalance(const char *name, uintptr_t before, uintptr_t after) {
    if (g_calledCount < MAX_CALLED) g_called[g_calledCount++] = name;
    if (before != after) {
        fprintf(stderr, "%s: the stack pointer moved by %ld bytes\n", name,
                (long)before - (long)after);
        ++g_failures;
    }
}

/* Calls fn with the parenthesised arguments, reading the stack pointer
 * just before and just after. */
#define CALL(fn, args)                                      \
    do {                                                    \
        uintptr_t before_, after_;                          \
        __asm__ volatile("movl %%esp, %0" : "=r"(before_)); \
        (void)(fn args);                                    \
        __asm__ volatile("movl %%esp, %0" : "=r"(after_));  \
        checkBalance(#fn, before_, after_);                 \
    } while (0)

static void QUILVO_CALL onLine(int threshold, const char *tag, const char *line, void *user) {
    (void)threshold;
    (void)line;
    if (user == &g_lines && tag != NULL) ++g_lines;
}

/* Every name in the list was called. */
static int calledAll(const char *listPath) {
    char name[128];
    int missing = 0;
    FILE *list = fopen(listPath, "r");
    if (list == NULL) {
        fprintf(stderr, "cannot read %s\n", listPath);
        return 0;
    }
    while (fgets(name, sizeof name, list) != NULL) {
        int i, found = 0;
        name[strcspn(name, "\r\n")] = '\0';
        if (name[0] == '\0' || name[0] == '#') continue;
        for (i = 0; i < g_calledCount; ++i) {
            if (strcmp(g_called[i], name) == 0) found = 1;
        }
        if (!found) {
            fprintf(stderr, "%s is exported but this host does not call it\n", name);
            missing = 1;
        }
    }
    fclose(list);
    return !missing;
}

int main(int argc, char **argv) {
    const char *data[] = {"1234", "5"};
    AccountInfoResult account;
    SubAccountResult sub;
    SubAccountListResult list;
    BillRecordsResult bills;
    TemplateSMSResult sms;
    CallResult call;
    IvrDialResult ivr;
    if (argc != 2) {
        fprintf(stderr, "usage: stdcall_host EXPORTS_LIST\n");
        return 2;
    }
    memset(&list, 0, sizeof list);

    CALL(setLogCallback, (onLine, &g_lines));
    CALL(setLogLevel, (5));
    /* Nothing listens on port 1: every operation fails fast, after logging. */
    CALL(init, ("http://127.0.0.1", 1));
    CALL(setAccount, ("AC1", "stdcall-token"));
    CALL(setSubAccount, ("SUB1", "sub-token", "voip", "voip-password"));
    CALL(setAppId, ("app-stdcall"));
    CALL(setCaFile, (NULL));
    CALL(setCodePage, ("UTF-8"));
    CALL(setTimeout, (5000));
    CALL(setKeepAlive, (0));
    CALL(setProxy, (NULL));
    CALL(setLogDir, (NULL));
    CALL(setRetry, (2, 10, 20));
    CALL(errorText, (QUILVO_ERR_NULL));
    CALL(libraryVersion, ());
    CALL(queryAccountInfo, (&account));
    CALL(errorDetail, ());
    CALL(lastRequestState, ());
    CALL(lastRequestRefused, ());
    CALL(createSubAccount, (&sub, "stdcall"));
    CALL(getSubAccounts, (&list, 0, 0));
    CALL(querySubAccount, (&sub, "stdcall"));
    CALL(billRecords, (&bills, "20161110", NULL));
    CALL(sendTemplateSMS, (&sms, "13800000000", "1", data, 2));
    CALL(landingCall, (&call, "13800000000", "welcome.wav", NULL, 1, NULL, NULL, NULL, NULL, NULL,
                       NULL, NULL, NULL));
    CALL(voiceVerify, (&call, "13800000000", "1234", 2, NULL, NULL, NULL, NULL, NULL, NULL));
    CALL(ivrDial, (&ivr, "13800000000", NULL, true, NULL));
    CALL(unInit, ());
    CALL(setLogCallback, (NULL, NULL));

    if (g_lines == 0) {
        fprintf(stderr, "the log function took no line\n");
        ++g_failures;
    }
    if (!calledAll(argv[1])) ++g_failures;
    if (g_failures != 0) return 1;
    printf("%d calls balanced, %d log lines taken\n", g_calledCount, g_lines);
    return 0;
}
