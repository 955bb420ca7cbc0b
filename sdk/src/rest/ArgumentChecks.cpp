#include "rest/ArgumentChecks.h"

#include "QuilvoRestSDK.h"
#include "log/Log.h"

int missingArgument(const char *name, const char *what) {
    QX_LOG(1, kTagRest, "%s, ERR_NULL,%s", name, what);
    return QUILVO_ERR_NULL;
}

int checkOutData(const char *name, const void *outData) {
    return outData == nullptr ? missingArgument(name, "outData") : QUILVO_OK;
}

bool anyNull(std::initializer_list<const char *> texts) {
    for (const char *text : texts) {
        if (text == nullptr) return true;
    }
    return false;
}

bool anyEmpty(std::initializer_list<const char *> texts) {
    for (const char *text : texts) {
        if (*text == '\0') return true;
    }
    return false;
}
