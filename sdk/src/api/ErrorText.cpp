// errorText(): static texts only, so any thread may call it at any time.
#include "QuilvoRestSDK.h"
#include "api/ErrorTable.h"
#include "https/http/THttpMessage.h"

const char *QUILVO_CALL errorText(int code) {
    if (const ErrorEntry *entry = findLibraryError(code)) return entry->text;
    if (code >= kFirstHttpStatus && code <= kLastHttpStatus) {
        const char *text = getStatusErrorText(code);
        return text ? text : kOtherHttpStatusText;
    }
    return code > 0 ? kPlatformCodeText : kUnknownCodeText;
}
