// libraryVersion(): the version this library was built as, from the header.
#include "QuilvoRestSDK.h"

#define QUILVO_TEXT(x) #x
#define QUILVO_VERSION_TEXT(major, minor, patch) \
    QUILVO_TEXT(major) "." QUILVO_TEXT(minor) "." QUILVO_TEXT(patch)

const char *QUILVO_CALL libraryVersion(void) {
    return QUILVO_VERSION_TEXT(QUILVO_VERSION_MAJOR, QUILVO_VERSION_MINOR, QUILVO_VERSION_PATCH);
}
