// Every export that returns a code runs its body through here: no exception
// may cross the C interface (in practice only std::bad_alloc escapes, and
// becomes a code), the calling thread's error detail describes this call, and
// a call from inside the host's log function is refused.
#pragma once

#include "QuilvoRestSDK.h"
#include "https/SystemTrust.h"
#include "log/CQXLog.h"
#include "log/ErrorDetail.h"

template <class Body>
int guarded(Body body) noexcept {
    // Before any other OpenSSL call can happen (setCaFile parses PEM): on
    // Windows this start-up is the one that keeps its configuration unread.
    tls::startTls();
    // Refused without a trace: the detail belongs to the call that logged.
    if (insideLogSink()) return QUILVO_ERR_NO_CLIENT;
    int code = QUILVO_ERR_INTERNAL;
    try {
        clearErrorDetail();
        code = body();
        if (code != QUILVO_OK) setErrorDetailIfEmpty(errorText(code));
    } catch (...) {
        code = QUILVO_ERR_INTERNAL;
        try {
            setErrorDetail(errorText(code));
        } catch (...) {
        }
    }
    return code;
}
