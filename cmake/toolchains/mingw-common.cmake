# Shared by the mingw-w64 toolchains; CMAKE_SYSTEM_PROCESSOR names the target.
set(CMAKE_SYSTEM_NAME Windows)

set(_quilvo_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${_quilvo_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quilvo_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_quilvo_triple}-windres)
set(CMAKE_AR ${_quilvo_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_quilvo_triple}-ranlib CACHE FILEPATH "")
set(QUILVO_DLLTOOL ${_quilvo_triple}-dlltool CACHE STRING "")
set(QUILVO_OBJDUMP ${_quilvo_triple}-objdump CACHE STRING "")

set(CMAKE_FIND_ROOT_PATH /usr/${_quilvo_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine; ctest prefixes every test command with it.
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE STRING "")
