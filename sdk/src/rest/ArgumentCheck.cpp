/*
 * Logs a missing argument at threshold 1 and hands back QUILVO_ERR_NULL.
 */
#include "rest/ArgumentCheck.h"

#include "QuilvoRestSDK.h"
#include "log/Log.h"

int reportMissing(const char *method, const char *what) {
    QX_LOG(1, kTagRest, "%s, ERR_NULL,%s", method, what);
    return QUILVO_ERR_NULL;
}
