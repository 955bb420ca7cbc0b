// Loading the library does nothing beyond the run time's own start-up and
// one pin: no client exists until init() and the logger lives until the
// process ends.
#include <openssl/crypto.h>
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Once loaded, the DLL stays until the process ends, as OpenSSL's own
        // DLL does: what it links in whole (OpenSSL, the thread library, the
        // logger) keeps handles and exit functions that an unload would
        // leak, or leave pointing into freed code.
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&DllMain), &self);
    } else if (reason == DLL_THREAD_DETACH) {
        // OpenSSL is linked in without the DllMain of its own DLL, so a thread
        // that leaves frees its OpenSSL state here, as that DllMain would.
        OPENSSL_thread_stop();
    }
    return TRUE;
}
