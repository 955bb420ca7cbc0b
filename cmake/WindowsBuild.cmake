# The Windows DLL: static run time (the DLL imports only system DLLs), the
# OpenSSL and tinyxml2 that scripts/windows-deps builds from Debian's sources,
# GoogleTest from Debian's sources, tests run under Wine.
set(QUILVO_WINDOWS_DEPS "" CACHE PATH "Prefix printed by scripts/windows-deps")
if(NOT QUILVO_WINDOWS_DEPS OR NOT EXISTS ${QUILVO_WINDOWS_DEPS}/src/tinyxml2/tinyxml2.cpp
   OR NOT EXISTS ${QUILVO_WINDOWS_DEPS}/THIRD-PARTY-NOTICES.txt)
  message(FATAL_ERROR "Set QUILVO_WINDOWS_DEPS to the prefix that scripts/windows-deps prints")
endif()
# "OpenSSL <version>, tinyxml2 <version>", for the version resource.
file(STRINGS ${QUILVO_WINDOWS_DEPS}/versions.txt _versions)
list(JOIN _versions ", " QUILVO_THIRD_PARTY_VERSIONS)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE QUILVO_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
list(APPEND CMAKE_FIND_ROOT_PATH ${QUILVO_WINDOWS_DEPS})
set(OPENSSL_ROOT_DIR ${QUILVO_WINDOWS_DEPS})
set(OPENSSL_USE_STATIC_LIBS TRUE)

add_link_options(-static -static-libgcc -static-libstdc++)
# The DLL beside every program that loads it, so each finds it under Wine.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# No path of this machine in the objects: sources and generated files by
# names relative to the tree.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=
                    -ffile-prefix-map=${QUILVO_WINDOWS_DEPS}/=)
# mingw-w64's stack protector needs its libssp, linked statically like the
# rest of the run time; without one the DLL is built as before.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fstack-protector-strong)
set(CMAKE_REQUIRED_LINK_OPTIONS -static)
check_cxx_source_compiles("#include <cstring>
int main(int argc, char **argv) { char b[64]; std::strcpy(b, argv[argc - 1]); return b[0]; }"
  QUILVO_HAVE_STACK_PROTECTOR)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(QUILVO_HAVE_STACK_PROTECTOR)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
endif()
# Vista's interfaces (WSAPoll, inet_ntop) and the UTF-8 code page.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

macro(quilvo_windows_dependencies)
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY
    INTERFACE_LINK_LIBRARIES ws2_32 crypt32 advapi32 user32)
  add_library(quilvo_tinyxml2 STATIC ${QUILVO_WINDOWS_DEPS}/src/tinyxml2/tinyxml2.cpp)
  target_include_directories(quilvo_tinyxml2 SYSTEM PUBLIC ${QUILVO_WINDOWS_DEPS}/src/tinyxml2)
  target_compile_options(quilvo_tinyxml2 PRIVATE -w)
  add_library(tinyxml2::tinyxml2 ALIAS quilvo_tinyxml2)
endmacro()

# The tests run as on a Chinese Windows: Wine's ANSI code page follows the
# locale, and 936 is the one the library was made for.
set(QUILVO_TEST_ENVIRONMENT "LC_ALL=zh_CN.UTF-8;WINEDEBUG=-all")
