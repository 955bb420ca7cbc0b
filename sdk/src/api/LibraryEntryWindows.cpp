// Loading the library does nothing beyond the run time's own start-up: no
// client exists until init() and the logger lives until the process ends.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
