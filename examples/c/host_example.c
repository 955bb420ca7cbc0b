/* A minimal C host: configures the library from the environment and queries
 * the account. QUILVO_SERVER ("https://host" or "http://host"), QUILVO_PORT,
 * QUILVO_ACCOUNT_SID, QUILVO_ACCOUNT_TOKEN, QUILVO_APP_ID, and QUILVO_CA_FILE
 * (a PEM bundle to trust, for a server with a private authority). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QuilvoRestSDK.h"

static const char *env_or(const char *name, const char *fallback) {
    const char *value = getenv(name);
    return value != NULL && *value != '\0' ? value : fallback;
}

static int check(const char *step, int code) {
    if (code != 0) fprintf(stderr, "%s failed: %d\n", step, code);
    return code;
}

int main(void) {
    AccountInfoResult account;
    const char *token = getenv("QUILVO_ACCOUNT_TOKEN");
    int code;

    if (token == NULL) {
        fputs("set QUILVO_ACCOUNT_TOKEN (and QUILVO_SERVER, QUILVO_PORT, ...)\n", stderr);
        return EXIT_FAILURE;
    }
    setCodePage("UTF-8"); /* this terminal speaks UTF-8 */
    if (check("init", init(env_or("QUILVO_SERVER", "https://127.0.0.1"),
                           atoi(env_or("QUILVO_PORT", "8883")))) ||
        check("setCaFile", setCaFile(getenv("QUILVO_CA_FILE"))) ||
        check("setAccount", setAccount(env_or("QUILVO_ACCOUNT_SID", ""), token)) ||
        check("setAppId", setAppId(env_or("QUILVO_APP_ID", "demo-app")))) {
        return EXIT_FAILURE;
    }

    code = queryAccountInfo(&account);
    printf("queryAccountInfo -> %d (%s)\n", code, account.statusMsg);
    if (code == 0) {
        printf("  friendlyName: %s\n  dateCreated:  %s\n  type/status:  %d/%d\n"
               "  balance:      %.2f\n",
               account.friendlyName, account.dateCreated, account.type, account.status,
               account.balance);
    }
    unInit();
    return code == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
