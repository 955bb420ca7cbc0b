/* A minimal C host: configures the library from the environment
 * (QUILVO_SERVER, QUILVO_PORT, QUILVO_ACCOUNT_SID, QUILVO_ACCOUNT_TOKEN,
 * QUILVO_APP_ID) and reports each step's code. */
#include <stdio.h>
#include <stdlib.h>

#include "QuilvoRestSDK.h"

static const char *env_or(const char *name, const char *fallback) {
    const char *value = getenv(name);
    return value != NULL && *value != '\0' ? value : fallback;
}

static int report(const char *step, int code) {
    printf("%-14s -> %d\n", step, code);
    return code;
}

int main(void) {
    const char *server = env_or("QUILVO_SERVER", "https://127.0.0.1");
    int port = atoi(env_or("QUILVO_PORT", "8883"));
    int failed = 0;

    setCodePage("UTF-8"); /* this terminal speaks UTF-8 */
    failed |= report("init", init(server, port));
    failed |= report("setAccount", setAccount(env_or("QUILVO_ACCOUNT_SID", "demo-account"),
                                              env_or("QUILVO_ACCOUNT_TOKEN", "demo-token")));
    failed |= report("setAppId", setAppId(env_or("QUILVO_APP_ID", "demo-app")));
    report("unInit", unInit());
    puts("log written to QuilvoRestSDK_1.log");
    return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
