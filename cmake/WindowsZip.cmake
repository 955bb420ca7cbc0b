# windows-zip: QuilvoRestSDK-<version>-win32.zip (or -win64.zip) with the
# DLL, an MSVC import library and a mingw one (both made from the .def, so
# they name exactly the exports), the headers (C and C++), the C#
# declarations, the docs, the C host example, the licence and the notices of
# the third-party software inside the DLL (naming its versions).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_bits win64)
  set(_machine i386:x86-64)
else()
  set(_bits win32)
  set(_machine i386)
endif()
find_program(QUILVO_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
set(_name QuilvoRestSDK-${PROJECT_VERSION}-${_bits})
set(_stage ${CMAKE_BINARY_DIR}/zip/${_name})
set(QUILVO_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${_name}.zip CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${QUILVO_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage} ${QUILVO_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}/bin ${_stage}/lib ${_stage}/include
          ${_stage}/examples
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:QuilvoRestSDK> ${_stage}/bin/
  # MSVC's own import format; cdecl names get their leading underscore on x86.
  COMMAND ${QUILVO_LLVM_DLLTOOL} -m ${_machine} -D QuilvoRestSDK.dll -d ${QUILVO_DEF_FILE}
          -l ${_stage}/lib/QuilvoRestSDK.lib
  COMMAND ${QUILVO_DLLTOOL} -D QuilvoRestSDK.dll -d ${QUILVO_DEF_FILE}
          -l ${_stage}/lib/libQuilvoRestSDK.dll.a
  COMMAND ${CMAKE_COMMAND} -E copy ${QUILVO_DEF_FILE} ${_stage}/lib/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/sdk/include/QuilvoRestSDK.h
          ${PROJECT_SOURCE_DIR}/sdk/include/quilvo.hpp ${_stage}/include/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/bindings/csharp
          ${_stage}/bindings/csharp
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/docs/api ${_stage}/docs/api
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/errors.md
          ${PROJECT_SOURCE_DIR}/docs/windows.md ${_stage}/docs/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${QUILVO_WINDOWS_DEPS}/THIRD-PARTY-NOTICES.txt ${_stage}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/c/host_example.c
          $<TARGET_FILE:host_example> ${_stage}/examples/
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${QUILVO_WINDOWS_ZIP} --format=zip ${_name}
  DEPENDS QuilvoRestSDK host_example ${QUILVO_DEF_FILE}
          ${QUILVO_WINDOWS_DEPS}/THIRD-PARTY-NOTICES.txt
          ${PROJECT_SOURCE_DIR}/sdk/include/QuilvoRestSDK.h
  COMMENT "Packing ${_name}.zip"
  VERBATIM)
add_custom_target(windows-zip ALL DEPENDS ${QUILVO_WINDOWS_ZIP})
