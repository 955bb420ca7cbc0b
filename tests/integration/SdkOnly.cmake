# The library built alone (under Wine, the Windows DLL): its hosts against
# quilvo-sim of a Linux build of this tree, run natively and started by
# scripts/with-sim; its address, CA file and account reach the host through
# the environment.
set(QUILVO_SIM_BINARY "" CACHE FILEPATH "The Linux quilvo-sim the tests of the library alone talk to")
if(NOT EXISTS "${QUILVO_SIM_BINARY}")
  message(FATAL_ERROR "Set QUILVO_SIM_BINARY to a Linux build's sim/quilvo-sim")
endif()
set(_with_sim ${PROJECT_SOURCE_DIR}/scripts/with-sim ${QUILVO_SIM_BINARY})

add_executable(c_host_all_operations c_host_all_operations.c)
target_compile_options(c_host_all_operations PRIVATE -std=c99 -pedantic-errors)
target_link_libraries(c_host_all_operations PRIVATE QuilvoRestSDK)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/c-host-all)
add_test(NAME CHost.RunsAllNineOperationsOnTheSimulator
         COMMAND ${_with_sim} ${QUILVO_TEST_EMULATOR} $<TARGET_FILE:c_host_all_operations>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/c-host-all)
set_tests_properties(CHost.RunsAllNineOperationsOnTheSimulator PROPERTIES
  TIMEOUT 120 ENVIRONMENT "${QUILVO_TEST_ENVIRONMENT}")

include(${CMAKE_CURRENT_SOURCE_DIR}/ExternalSim.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/ScriptedServers.cmake)
