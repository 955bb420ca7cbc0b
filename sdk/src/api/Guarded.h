// No exception may cross the C interface: an export runs its body through
// here, and whatever escapes (in practice only std::bad_alloc) becomes a code.
#pragma once

#include "QuilvoRestSDK.h"

template <class Body>
int guarded(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return QUILVO_ERR_INTERNAL;
    }
}
