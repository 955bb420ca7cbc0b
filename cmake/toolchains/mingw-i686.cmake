# Cross-builds the 32-bit Windows DLL with Debian's mingw-w64, posix thread
# model (the win32 model has no std::thread or std::mutex).
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
