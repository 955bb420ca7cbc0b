// Loading the library does nothing beyond the run time's own start-up: no
// client exists until init() and the logger lives until the process ends.
// OpenSSL is linked in whole, without the DllMain of its own DLL, so a
// thread that leaves frees its OpenSSL state here, as that DllMain would.
#include <windows.h>

#include <openssl/crypto.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH) OPENSSL_thread_stop();
    return TRUE;
}
