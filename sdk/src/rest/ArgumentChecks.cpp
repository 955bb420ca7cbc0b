/*
 * Tests arguments before an operation runs and puts the first failure in the error detail. anyNull
 * and anyEmpty just answer true, leaving the log line and the return code to their caller, whereas
 * checkOutData does all of it.
 */
#include "rest/ArgumentChecks.h"

#include <string>

#include "QuilvoRestSDK.h"
#include "log/ErrorDetail.h"
#include "log/Log.h"

int missingArgument(const char *name, const char *what) {
    QX_LOG(1, kTagRest, "%s, ERR_NULL,%s", name, what);
    return QUILVO_ERR_NULL;
}

int checkOutData(const char *name, const void *outData) {
    if (outData != nullptr) return QUILVO_OK;
    setErrorDetail("outData is null");
    return missingArgument(name, "outData");
}

namespace {

// The application id is the host's setting, not an argument of the call.
std::string whatIsMissing(const NamedArg &arg, const char *state) {
    // "appId" with "empty" gives "appId is empty: call setAppId after init"; "date" with "null"
    // gives just "date is null".
    std::string text = std::string(arg.name) + " is " + state;
    if (std::string(arg.name) == "appId") text += ": call setAppId after init";
    return text;
}

}  // namespace

bool anyNull(std::initializer_list<NamedArg> args) {
    for (const NamedArg &arg : args) {
        if (arg.value == nullptr) {
            setErrorDetail(whatIsMissing(arg, "null"));
            return true;
        }
    }
    return false;
}

bool anyEmpty(std::initializer_list<NamedArg> args) {
    for (const NamedArg &arg : args) {
        if (*arg.value == '\0') {
            setErrorDetail(whatIsMissing(arg, "empty"));
            return true;
        }
    }
    return false;
}
